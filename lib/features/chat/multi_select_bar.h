// Multi-select mode: entering it from a message menu, the rows' check boxes, and the bar
// that stands in for the composer while it is on ("生成图片", "取消选择", "撤回", "取消")
// with the batch recall it starts and the handling of the service's answer. The mode and
// the selection are the application's (multi_select.h, selected_messages.h): the answer
// applies through the container even when the bar is gone. Main loop only.
//
//   auto* bar = chat::buildMultiSelectBar(container);   // the chat page's bottom area
#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/common.pb.h"
#include "core/proto/enums.pb.h"
#include "core/state/subscription.h"
#include "features/chat/message_actions.h"

namespace Gtk {
class Button;
}

namespace core {
class Container;
}

namespace chat {

inline constexpr char kMakePictureAction[] = "生成图片";
inline constexpr char kClearSelectionAction[] = "取消选择";
inline constexpr char kBatchRecallAction[] = "撤回";
inline constexpr char kLeaveMultiSelectAction[] = "取消";
inline constexpr char kTooManyToRecall[] = "最多撤回10条消息";
inline constexpr char kNoRecallRight[] = "没有撤回权限";
inline constexpr std::size_t kMaxBatchRecall = 10;

// False for an empty selection; else whether every message has the first one's senderId
// and that is `userId`.
bool isAllSentByMe(const std::vector<core::MessageItem>& selection, const std::string& userId);
// The bar's 撤回: all the user's own, or a group the user owns (level 100) or administers (2).
bool mayBatchRecall(const std::vector<core::MessageItem>& selection, const std::string& userId,
                    proto::ChatType chatType, int myLevel);

// 多选 of a message menu: the message joins the selection, then the mode is on.
void enterMultiSelectWith(core::Container& container, const core::MessageItem& message);
// A row's check box: true selects the message, false drops it (by msgId).
void onRowCheckboxChanged(core::Container& container, const core::MessageItem& message,
                          bool selected);
// Mode off, then the selection emptied.
void leaveMultiSelect(core::Container& container);

// The service's answer to the bar's batch recall. A refusal toasts its message and keeps the
// mode and the selection; a success marks every id recalled now (and the replies quoting
// it), shows "你撤回了一条消息" in the chat's conversation row, forgets the pictures of
// the request from the image caches and leaves the mode.
void applyBatchRecallResult(core::Container& container, const RecallRequest& request,
                            const proto::common::ThinResponse& answer);

class MultiSelectBar : public Gtk::Box {
 public:
  explicit MultiSelectBar(core::Container& container);

  // 撤回: checks the selection (none: nothing; over kMaxBatchRecall or no right: a toast),
  // then asks and recalls the selected messages of the open chat in one request.
  void recallSelectedMessages();
  // 生成图片: the share picture's preview of the selection (nothing for an empty one).
  void showShareImagePreview();

  // The action button labelled `label`, or null when it is not shown.
  Gtk::Button* button(const std::string& label) const;

 private:
  void rebuild();
  void watchChat();

  core::Container& container_;
  Gtk::Box* row_ = nullptr;
  core::Subscription chatSub_;
  core::Subscription infoSub_;
  core::Subscription selectionSub_;
};

// A managed MultiSelectBar (an empty box while no chat is open).
Gtk::Widget* buildMultiSelectBar(core::Container& container);

// Start-up: the menus' 多选, the rows' check box, the chat page's bar and the batch recall's
// answer.
void installMultiSelect();

}  // namespace chat
