/*
 * Lets a published post be changed: its fields come in through the cover arguments, are edited as
 * title and content, and go out whole in one request. loadEditArguments has to run before
 * submitPostEdit, because it fills the map the id is read from. A successful submit hands the id
 * back through the same cover arguments and switches the cover to the post, while closing resets
 * both.
 */
#include "features/community/post_edit_state.h"

#include <exception>
#include <utility>

#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"

namespace community {

namespace {

constexpr int kEditSuccess = 1;

}  // namespace

PostEditState::PostEditState(core::Container& container) : container_(container) {}

// 0 stands for no usable id: a missing id gives it, and so does one held as text, such as "42".
std::int64_t PostEditState::postId() const {
  auto it = post.find("id");
  return it != post.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

void PostEditState::loadEditArguments() {
  const nlohmann::json args = container_.get(app::homeCoverArgsProvider)->get();
  post = nlohmann::json::object();
  for (const char* key : {"id", "title", "content", "contentType"}) {
    if (args.is_object() && args.contains(key)) post[key] = args[key];
  }
  auto textOf = [this](const char* key) {
    auto it = post.find(key);
    return it != post.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  title = textOf("title");
  const auto type = post.find("contentType");
  // A missing or non-integer contentType becomes 0 here, which ends in the default case below.
  const int stored =
      type != post.end() && type->is_number_integer() ? type->get<int>() : 0;
  switch (stored) {
    case kPlainTextPost:
      content = textOf("content");
      break;
    case kMarkdownPost:
      contentTypeLabel = kMarkdownLabel;
      content = textOf("content");
      break;
    case kRichTextPost:
      contentTypeLabel = kRichTextLabel;
      break;
    default:
      app::showToast("版本过低，请升级软件");
      break;
  }
}

core::Task<void> PostEditState::submitPostEdit() {
  if (title.empty()) {
    app::showToast("输入标题");
    co_return;
  }
  const int type = contentTypeLabel == kMarkdownLabel ? kMarkdownPost : kPlainTextPost;
  if (content.empty()) {
    app::showToast("输入内容");
    co_return;
  }
  // Keeps this object alive across the co_await even if its owner lets go meanwhile;
  // shared_from_this throws unless a shared_ptr already owns the object.
  auto self = shared_from_this();
  const std::int64_t id = postId();
  auto request = editPost(id, title, content, type);
  std::string body;
  try {
    body = co_await std::move(request);
  } catch (...) {
    // Nothing is shown; the page stays as it is.
    core::appLog("编辑文章失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  const CommunityAnswer answer = decodeCommunityAnswer(body);
  if (answer.code != kEditSuccess) {
    if (!answer.msg.empty()) app::showToast(answer.msg);
    co_return;
  }
  app::showToast("编辑成功");
  core::fireEvent(core::kEventPostEdit);
  // The arguments go in before the cover changes, so whatever reacts to HomeCover::post finds the
  // postId already in place.
  container_.get(app::homeCoverArgsProvider)->set(nlohmann::json{{"postId", id}});
  container_.get(app::homeCoverProvider)->set(app::HomeCover::post);
}

void PostEditState::closeEditPage() {
  container_.get(app::homeCoverProvider)->set(app::HomeCover::none);
  container_.get(app::homeCoverArgsProvider)->set(nlohmann::json::object());
}

}  // namespace community
