// The row of one message in the chat message list: a tip's own row, or the sender's avatar
// on the sender's side beside the body (header, content by type, resend offer, tip notice,
// edited mark); a recalled message as a single centred line. In multi-select mode the row
// starts with a check box; a message in the selection has the selection background. The row
// follows the open chat, its information, the selection and the multi-select mode by
// itself. Main loop only.
//
//   Gtk::Widget* row = chat::buildMessageRow(container, messages[i], i);
#pragma once

#include <gtkmm/eventbox.h>

#include <string>

#include "core/models/message_item.h"
#include "core/state/subscription.h"

namespace Gtk {
class Box;
class CheckButton;
}  // namespace Gtk

namespace core {
class Container;
}

namespace chat {

struct ChatInfo;
class MessageBody;
class MessageAvatar;
class RecallLine;

// The sender's name as the row shows it: in a one-to-one chat another side's message takes
// the chat's remark, in a group the user's own message takes the user's group nickname,
// each when it is not empty; otherwise the message's nickname.
std::string shownSenderName(const core::MessageItem& message, const ChatInfo& info);

// The row of a message that is not a tip.
class MessageRow : public Gtk::EventBox {
 public:
  MessageRow(core::Container& container, core::MessageItem message, int index);
  ~MessageRow() override;

  // Shows another message (a recycled row). A plain text message in place of another on the
  // same side, in this chat or another of its kind, only changes the texts, the picture and
  // the chat the avatar follows; anything else builds the row again.
  void rebind(const core::MessageItem& message, int index);
  // Applies a change of the open chat, its information or the multi-select mode that came
  // while the row was out of sight.
  void catchUp();

  const core::MessageItem& message() const { return message_; }
  bool selected() const { return selected_; }
  // What is shown, for tests (null when absent).
  Gtk::CheckButton* checkBox() const { return check_; }
  MessageAvatar* avatar() const { return avatar_; }
  MessageBody* body() const { return body_; }
  RecallLine* recallLine() const { return recall_; }
  const std::string& shownName() const { return shownName_; }

 protected:
  void on_map() override;

 private:
  struct Look;
  void watchChat();
  void refresh();
  // `shown`: the message the row's widgets show now (message_ unless a rebind is under way).
  bool updateLook(const core::MessageItem* shown = nullptr);
  void build(const Look& look);
  // Shows message_ and the look in the widgets made for `shown` under `shownLook`, when both
  // are plain text on the same side of the same kind of chat.
  bool showInPlace(const core::MessageItem& shown, const Look& shownLook);
  bool cardBlocked() const;
  void applySelection();
  void onAvatarPress(GdkEventButton* event);

  core::Container& container_;
  core::MessageItem message_;
  int index_;
  std::unique_ptr<Look> look_;
  std::string shownName_;
  bool selected_ = false;
  bool multiSelect_ = false;

  Gtk::Box* line_ = nullptr;
  Gtk::CheckButton* check_ = nullptr;
  MessageAvatar* avatar_ = nullptr;
  MessageBody* body_ = nullptr;
  RecallLine* recall_ = nullptr;
  bool settingCheck_ = false;
  bool stale_ = false;

  core::Subscription chatSub_;
  core::Subscription infoSub_;
  core::Subscription modeSub_;
  core::Subscription selectionSub_;
};

// The row for `message` at list index `index` (a managed widget): buildTipRow for a tip,
// else a MessageRow.
Gtk::Widget* buildMessageRow(core::Container& container, const core::MessageItem& message,
                             int index);

// Rows the message list recycles for each other: text messages, by side (0: not recycled).
int messageRowKind(const core::MessageItem& message);
// Shows `message` in `row`, a row built by buildMessageRow; false when it is not a
// MessageRow.
bool rebindMessageRow(Gtk::Widget& row, const core::MessageItem& message, int index);
// MessageRow::catchUp for a row built by buildMessageRow (nothing for other rows).
void catchUpMessageRow(Gtk::Widget& row);

}  // namespace chat
