// The state behind the edit page of a published post (cover postEdit): the post's fields
// from the cover arguments, the type it opens in, and 保存, which sends the whole post again
// and goes back to its detail page. No busy state: every 保存 sends its own request. Main
// loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "features/community/post_editor_state.h"

namespace core {
class Container;
}

namespace community {

class PostEditState : public std::enable_shared_from_this<PostEditState> {
 public:
  explicit PostEditState(core::Container& container);

  // Copies id, title, content and contentType of the cover arguments and picks the type.
  void loadEditArguments();
  core::Task<void> submitPostEdit();
  // 关闭: the cover closes; nothing is asked, sent or fired.
  void closeEditPage();

  std::int64_t postId() const;
  void dispose() {}

  std::string title;
  std::string content;
  nlohmann::json post = nlohmann::json::object();
  std::string contentTypeLabel = kPlainTextLabel;
  bool isUploadingImage = false;

 private:
  core::Container& container_;
};

}  // namespace community
