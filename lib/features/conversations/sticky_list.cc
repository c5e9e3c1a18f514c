#include "features/conversations/sticky_list.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/state/container.h"
#include "features/conversations/conversation_list.h"

namespace conversations {

namespace {

constexpr char kStickyListPath[] = "v1/sticky/list";
constexpr char kStickyAddPath[] = "v1/sticky/add";
constexpr char kStickyDeletePath[] = "v1/sticky/delete";
constexpr char kStickyToppingPath[] = "v1/sticky/topping";
constexpr char kPinListFailed[] = "网络错误";

core::Task<std::string> postPinChange(std::string path, std::string chatId,
                                      proto::ChatType chatType) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["chatType"] = static_cast<int>(chatType);
  auto request = core::postJsonOrEmpty(std::move(path), std::move(body));
  co_return co_await std::move(request);
}

}  // namespace

StickyListNotifier::StickyListNotifier()
    : Notifier(std::vector<StickyItem>{}, "sticky list disposed") {}

core::Task<void> StickyListNotifier::loadStickyList() { return loadInto(token(), this); }

core::Task<void> StickyListNotifier::loadInto(core::CancelToken alive, StickyListNotifier* self) {
  if (alive.isCancelled()) co_return;
  auto request = getStickyList();
  const std::string body = co_await std::move(request);
  if (alive.isCancelled()) co_return;
  bool codeOk = false;
  auto items = parseStickyList(body, codeOk);
  if (items) {
    self->setState(std::move(*items));
  } else if (!codeOk) {
    app::showToast(kPinListFailed);
  }
}

bool StickyListNotifier::isPinned(const std::string& chatId) const {
  for (const auto& item : state()) {
    if (item.chatId == chatId) return true;
  }
  return false;
}

const core::Provider<StickyListNotifier> stickyListProvider{
    "stickyListProvider", [](core::Container&) { return core::makeHolder<StickyListNotifier>(); }};

PinnedUnreadCount::PinnedUnreadCount(core::Container& container, std::string chatId)
    : StateHolder(0), container_(container), chatId_(std::move(chatId)) {
  auto list = container_.get(conversationListProvider);
  subscription_ = list->listen([this](const ConversationRows&) { recompute(); });
  recompute();
}

void PinnedUnreadCount::recompute() {
  auto list = container_.get(conversationListProvider);
  ConversationRow row = list->findRow(chatId_);
  set(row && row->noNotify == 0 ? row->unreadCount : 0);
}

const core::FamilyProvider<PinnedUnreadCount> pinnedUnreadCountProvider{
    "pinnedUnreadCountProvider", [](core::Container& c, const std::string& chatId) {
      return core::makeHolder<PinnedUnreadCount>(c, chatId);
    }};

core::Task<std::string> getStickyList() {
  // The list request carries no body at all.
  try {
    auto request = core::ApiClient::instance().json().post(kStickyListPath, std::string());
    core::HttpResponse response = co_await std::move(request);
    co_return std::move(response.body);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

core::Task<std::string> addSticky(std::string chatId, proto::ChatType chatType) {
  auto request = postPinChange(kStickyAddPath, std::move(chatId), chatType);
  co_return co_await std::move(request);
}

core::Task<std::string> deleteSticky(std::string chatId, proto::ChatType chatType) {
  auto request = postPinChange(kStickyDeletePath, std::move(chatId), chatType);
  co_return co_await std::move(request);
}

core::Task<std::string> topSticky(std::int64_t id) {
  nlohmann::ordered_json body;
  body["id"] = id;
  auto request = core::postJsonOrEmpty(kStickyToppingPath, std::move(body));
  co_return co_await std::move(request);
}

}  // namespace conversations
