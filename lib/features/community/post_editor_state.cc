/*
 * Takes a post from the cover arguments, or from the draft they name, through typing to
 * publishing, saving or leaving. The saved texts record what the server last held, and comparing
 * them with the current ones decides how closing proceeds. isPublishing and isSavingDraft shut
 * publishing and draft saving out against each other, while promptBusy_ does the same for the
 * prompt's two answers. Each exit goes through returnToBoard or showMyPosts, both of which close
 * the cover first. Requests run as coroutines that hold a reference to their own object, so an
 * answer can arrive after the page is gone.
 */
#include "features/community/post_editor_state.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/toast/toast.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/api.h"
#include "features/community/board_open.h"
#include "features/community/community_answer.h"

namespace community {

namespace {

constexpr int kEditorSuccess = 1;

std::int64_t editorIntOf(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return 0;
  auto it = map.find(key);
  return it != map.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string editorTextOf(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return {};
  auto it = map.find(key);
  return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void toastEditorMsg(const std::string& msg) {
  if (!msg.empty()) app::showToast(msg);
}

// Emptying the arguments keeps a later reader from finding this editor's baId or draftId; the tab
// is set last, once the cover is down.
void closeEditorCover(core::Container& container) {
  container.get(app::homeCoverProvider)->set(app::HomeCover::none);
  container.get(app::homeCoverArgsProvider)->set(nlohmann::json::object());
  container.get(app::selectTabProvider)->set(app::SelectTab::alley);
}

}  // namespace

int contentTypeOfLabel(const std::string& label) {
  if (label == kMarkdownLabel) return kMarkdownPost;
  if (label == kRichTextLabel) return kRichTextPost;
  return kPlainTextPost;
}

// Usually started with detach(), so a failure of openBoard is caught and logged here instead of
// leaving the task. The view is switched before the load, so the board page shows even when that
// load fails. The container is held by reference and must outlive the task.
core::Task<void> returnToBoard(core::Container& container, std::int64_t boardId) {
  closeEditorCover(container);
  container.get(app::communityViewProvider)->set(app::kCommunityBoardPage);
  try {
    co_await openBoard(container, boardId);
  } catch (...) {
    core::appLog("打开板块失败: " + core::describeError(std::current_exception()));
  }
}

void showMyPosts(core::Container& container) {
  closeEditorCover(container);
  container.get(app::communityViewProvider)->set(kCommunityMyPosts);
}

PostEditorState::PostEditorState(core::Container& container) : container_(container) {}

void PostEditorState::changed(Change change) {
  if (onChange) onChange(change);
}

void PostEditorState::loadEditorArguments() {
  const nlohmann::json args = container_.get(app::homeCoverArgsProvider)->get();
  boardId = editorIntOf(args, "baId");
  draftId = editorIntOf(args, "draftId");
  needCoin = editorIntOf(args, "needCoin");
  groupId = editorTextOf(args, "groupId");
  // Draft id 0 means a new post, which has nothing to load. The load runs detached, so this
  // returns before the texts are there; Change::texts tells when they are.
  if (draftId != 0) loadEditorDraft().detach();
}

core::Task<void> PostEditorState::loadEditorDraft() {
  auto self = shared_from_this();
  auto request = getPostDraft(boardId, draftId);
  std::string body;
  try {
    body = co_await std::move(request);
  } catch (...) {
    core::appLog("加载草稿失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  const CommunityAnswer answer = decodeCommunityAnswer(body);
  if (answer.code != kEditorSuccess) co_return;
  // value() throws on anything but an object, hence the check. Without a usable post the reads
  // below give empty texts and zero ids.
  const nlohmann::json post = answer.data.is_object() ? answer.data.value("post", nlohmann::json())
                                                      : nlohmann::json();
  // Current and saved texts start out equal, so later differences are the user's own edits.
  title = savedTitle = editorTextOf(post, "title");
  content = savedContent = editorTextOf(post, "content");
  draftId = editorIntOf(post, "id");
  draftBoardId = editorIntOf(post, "baId");
  if (editorIntOf(post, "contentType") == kMarkdownPost) contentTypeLabel = kMarkdownLabel;
  changed(Change::texts);
}

// Both busy flags are tested before anything is sent, so a second tap during a publish or a draft
// save does nothing. Failures are caught inside, which lets the reset at the end run after
// success, refusal and exception alike.
core::Task<void> PostEditorState::publishPost() {
  if (isPublishing || isSavingDraft) co_return;
  if (title.empty()) {
    app::showToast("请输入标题");
    co_return;
  }
  const int type = contentTypeOfLabel(contentTypeLabel);
  if (content.empty()) {
    app::showToast("请输入内容");
    co_return;
  }
  auto self = shared_from_this();
  isPublishing = true;
  changed(Change::busy);
  // Falls back to the draft's own board: with boardId 0 and draftBoardId 7 the post goes to 7.
  const std::int64_t board = targetBoardId();
  const std::int64_t sentDraft = draftId;
  auto request = createPost(board, groupId, title, content, type, sentDraft);
  try {
    const std::string body = co_await std::move(request);
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    if (answer.code == kEditorSuccess) {
      app::showToast("发布成功");
      core::fireEvent(core::kEventPostCreate);
      // Decided by the draft id that was sent, since draftId can change while the request runs,
      // for instance when loadEditorDraft finishes.
      if (sentDraft != 0) {
        showMyPosts(container_);
      } else {
        returnToBoard(container_, boardId).detach();
      }
    } else {
      toastEditorMsg(answer.msg);
    }
  } catch (...) {
    app::showToast("发布失败，请重试");
    core::appLog("发布文章失败: " + core::describeError(std::current_exception()));
  }
  isPublishing = false;
  changed(Change::busy);
}

// Only the title is required here; unlike publishPost, a draft may have empty content.
core::Task<void> PostEditorState::savePostDraft() {
  if (isPublishing || isSavingDraft) co_return;
  if (title.empty()) {
    app::showToast("请输入标题");
    co_return;
  }
  auto self = shared_from_this();
  isSavingDraft = true;
  changed(Change::busy);
  // Copies, because typing can go on during the co_await. If "A" is sent and the title is "AB"
  // when the answer comes, savedTitle becomes "A" and hasUnsavedWork still reports the difference.
  const std::string sentTitle = title;
  const std::string sentContent = content;
  auto request = createPostDraft(targetBoardId(), sentTitle, sentContent,
                                 contentTypeOfLabel(contentTypeLabel), draftId);
  try {
    const std::string body = co_await std::move(request);
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    if (answer.code == kEditorSuccess) {
      app::showToast("草稿保存成功,请在我的文章中查看");
      core::fireEvent(core::kEventPostCreate);
      // A first save sends draftId 0; if the answer carries id 15, the next save sends 15 and
      // leaveEditor goes to the user's own posts instead of the board.
      draftId = editorIntOf(answer.data, "id");
      // What was sent is what the server keeps, even if typing went on meanwhile.
      savedTitle = sentTitle;
      savedContent = sentContent;
      draftSaved = true;
    } else {
      toastEditorMsg(answer.msg);
    }
  } catch (...) {
    app::showToast("保存草稿失败，请重试");
    core::appLog("保存草稿失败: " + core::describeError(std::current_exception()));
  }
  isSavingDraft = false;
  changed(Change::busy);
}

// True until savePostDraft has succeeded once in this editor, so a draft that was loaded and left
// untouched still counts as unsaved.
bool PostEditorState::hasUnsavedWork() const {
  return !draftSaved || title != savedTitle || content != savedContent;
}

// The all-empty case has to come first, because hasUnsavedWork is also true for an editor nobody
// typed in. The saved texts count too: a draft loaded with title "A" and then cleared gives
// askDraft, not discardAndLeave.
EditorCloseStep PostEditorState::closeStep() const {
  if (title.empty() && content.empty() && savedTitle.empty() && savedContent.empty())
    return EditorCloseStep::discardAndLeave;
  return hasUnsavedWork() ? EditorCloseStep::askDraft : EditorCloseStep::leave;
}

void PostEditorState::closeWithoutPrompt() {
  if (closeStep() == EditorCloseStep::discardAndLeave) core::fireEvent(core::kEventPostDelete);
  leaveEditor();
}

void PostEditorState::leaveEditor() {
  if (draftId == 0) {
    returnToBoard(container_, boardId).detach();
  } else {
    showMyPosts(container_);
  }
}

// Does nothing while either prompt answer is running. closePrompt is taken by value so that it
// lives in the coroutine until the answer comes; it must hold a callable, as calling an empty
// std::function throws.
core::Task<void> PostEditorState::discardFromPrompt(std::function<void()> closePrompt) {
  if (promptBusy_) co_return;
  auto self = shared_from_this();
  promptBusy_ = true;
  const std::int64_t discarded = draftId;
  auto request = cancelPostDraft(discarded);
  core::fireEvent(core::kEventPostDelete);
  try {
    co_await std::move(request);
  } catch (...) {
    // No answer: the prompt stays open, without a message; any answer leaves.
    promptBusy_ = false;
    core::appLog("删除草稿失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  // Cleared before closePrompt runs, so the callback already sees the prompt as idle.
  promptBusy_ = false;
  closePrompt();
  if (discarded == 0) {
    returnToBoard(container_, boardId).detach();
    core::fireEvent(core::kEventPostDelete);
  } else {
    showMyPosts(container_);
  }
}

// Has three outcomes: unchanged texts leave without a request, texts cleared completely cancel the
// draft, and anything else is stored as a draft. The prompt closes in each case except when the
// request fails or the save is refused.
core::Task<void> PostEditorState::saveFromPrompt(std::function<void()> closePrompt) {
  if (promptBusy_) co_return;
  if (title == savedTitle && content == savedContent) {
    closePrompt();
    leaveEditor();
    co_return;
  }
  auto self = shared_from_this();
  promptBusy_ = true;
  // Reached only when the saved texts were not both empty, since the comparison above has already
  // dealt with an editor that never held text.
  if (title.empty() && content.empty()) {
    auto request = cancelPostDraft(draftId);
    bool answered = true;
    try {
      co_await std::move(request);
    } catch (...) {
      answered = false;
      core::appLog("删除草稿失败: " + core::describeError(std::current_exception()));
    }
    promptBusy_ = false;
    if (!answered) co_return;
    closePrompt();
    leaveEditor();
    co_return;
  }
  auto request = createPostDraft(targetBoardId(), title, content,
                                 contentTypeOfLabel(contentTypeLabel), draftId);
  core::fireEvent(core::kEventPostCreate);
  try {
    const std::string body = co_await std::move(request);
    const CommunityAnswer answer = decodeCommunityAnswer(body);
    // Reset before the code is checked, because a refusal returns from here with the prompt still
    // open and it must accept another answer.
    promptBusy_ = false;
    if (answer.code != kEditorSuccess) {
      toastEditorMsg(answer.msg);
      co_return;
    }
  } catch (...) {
    // No answer: the prompt stays open, without a message.
    promptBusy_ = false;
    core::appLog("保存草稿失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  closePrompt();
  app::showToast("保存成功,请在我的文章中查看");
  leaveEditor();
}

}  // namespace community
