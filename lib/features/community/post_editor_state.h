// The state behind the post editor (cover postCreate) and what it does: the cover
// arguments and the draft they name, publishing, saving a draft, the close decision and the
// draft prompt's two answers, and the two ways of leaving (back to the board, or to the
// user's own posts where drafts are listed). Widgets show it and forward input; every
// change is told through onChange. Answers that come after the page went away change only
// this object. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"
#include "features/community/community_slots.h"

namespace core {
class Container;
}

namespace community {

inline constexpr char kPlainTextLabel[] = "纯文本";
inline constexpr char kMarkdownLabel[] = "Markdown";
inline constexpr char kRichTextLabel[] = "富文本";
// Pictures above this many bytes are refused.
inline constexpr std::int64_t kEditorImageMaxBytes = 10485760;

// "Markdown" 2, "富文本" 3, anything else 1.
int contentTypeOfLabel(const std::string& label);

// Closes the cover and shows the board, loaded again, in the community pane.
core::Task<void> returnToBoard(core::Container& container, std::int64_t boardId);
// Closes the cover and shows the user's own posts.
void showMyPosts(core::Container& container);

// What 关闭 does.
enum class EditorCloseStep { discardAndLeave, askDraft, leave };

class PostEditorState : public std::enable_shared_from_this<PostEditorState> {
 public:
  explicit PostEditorState(core::Container& container);

  // Reads the cover arguments and loads the draft they name.
  void loadEditorArguments();
  core::Task<void> loadEditorDraft();

  core::Task<void> publishPost();
  core::Task<void> savePostDraft();

  EditorCloseStep closeStep() const;
  // The close case without a question: fires the delete event first when nothing was ever
  // written, then leaves.
  void closeWithoutPrompt();
  void leaveEditor();

  // The prompt's 不保存 and 保存; each returns false while its request runs (or the other's),
  // true when it ran to its end. 保存 tells through `closePrompt` whether the prompt closes.
  bool promptBusy() const { return promptBusy_; }
  core::Task<void> discardFromPrompt(std::function<void()> closePrompt);
  core::Task<void> saveFromPrompt(std::function<void()> closePrompt);

  // The board a post or draft goes to.
  std::int64_t targetBoardId() const { return boardId != 0 ? boardId : draftBoardId; }
  bool hasUnsavedWork() const;

  // The page stops listening; later answers change only the state.
  void dispose() { onChange = nullptr; }

  std::string title;
  std::string content;
  std::string savedTitle;
  std::string savedContent;
  std::int64_t draftId = 0;
  std::int64_t draftBoardId = 0;
  std::int64_t boardId = 0;
  std::int64_t needCoin = 0;
  std::string groupId;
  bool isPublishing = false;
  bool isSavingDraft = false;
  bool draftSaved = false;
  std::string contentTypeLabel = kPlainTextLabel;
  bool isUploadingImage = false;

  // What changed: texts (a loaded draft), busy flags or the type.
  enum class Change { texts, busy, type };
  std::function<void(Change)> onChange;

 private:
  void changed(Change change);

  core::Container& container_;
  bool promptBusy_ = false;
};

}  // namespace community
