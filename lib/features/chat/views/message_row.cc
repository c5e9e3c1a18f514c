/*
 * Builds the widgets for one chat message and keeps them up to date. Changes of the open chat, its
 * information or the multi-select mode go through refresh to updateLook, which takes a snapshot of
 * that state as a Look and stops when it equals the last one. Otherwise showInPlace tries to reuse
 * the present widgets, and build makes them anew when it cannot. A recycled row that gets another
 * message through rebind takes the same two paths. A selection change only needs applySelection,
 * which touches the style class and the check box.
 */
#include "features/chat/views/message_row.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>

#include <algorithm>
#include <utility>

#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/chat/views/message_avatar.h"
#include "features/chat/views/message_body.h"
#include "features/chat/views/message_content.h"
#include "features/chat/views/role_tag.h"
#include "features/chat/views/row_notices.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/text_bubble.h"
#include "features/chat/views/text_bubble_style.h"
#include "features/chat/views/tip_row.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"

namespace chat {

namespace {

constexpr int kAvatarBodyGap = 10;
constexpr int kCheckGap = 8;
constexpr int kRowPaddingX = 16;
constexpr int kRowPaddingY = 8;
constexpr int kNoSenderCardBlock = 1;  // blockFriends value that hides members' cards

std::string rowCss(const ui::AppPalette&) {
  return ".message-row { background-color: @background; }\n"
         ".message-row.selected { background-color: @primarySoft; }\n"
         ".message-row-check check { border: 0.6px solid @textPrimary; }\n";
}

}  // namespace

// What of the open chat the row shows; a change of any of it rebuilds the row.
struct MessageRow::Look {
  bool chatOpen = false;
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::string remarkName;
  std::string myGroupNickname;
  std::string masterId;
  std::vector<std::string> admins;
  int blockFriends = 0;
  bool multiSelect = false;
  // Compares all the fields, so a field added to Look takes part in the rebuild decision without
  // further code.
  bool operator==(const Look&) const = default;

  // Turns the snapshot back into a ChatInfo. showInPlace needs this for the old look, when the
  // provider already holds the state of another chat.
  ChatInfo info() const {
    ChatInfo out;
    out.chatId = chatId;
    out.chatType = chatType;
    out.remarkName = remarkName;
    out.myGroupNickname = myGroupNickname;
    out.masterId = masterId;
    out.admins = admins;
    out.blockFriends = blockFriends;
    return out;
  }
};

std::string shownSenderName(const core::MessageItem& message, const ChatInfo& info) {
  const bool own = message.position == kOwnPosition;
  if (info.chatType == proto::CT_P2P && !own && !info.remarkName.empty()) return info.remarkName;
  if (info.chatType == proto::CT_GROUP && own && !info.myGroupNickname.empty()) {
    return info.myGroupNickname;
  }
  return message.nickname;
}

MessageRow::MessageRow(core::Container& container, core::MessageItem message, int index)
    : container_(container), message_(std::move(message)), index_(index) {
  ui::ensureKitCss("chat-message-row", rowCss);
  get_style_context()->add_class("message-row");
  line_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCheckGap);
  line_->set_margin_start(kRowPaddingX);
  line_->set_margin_end(kRowPaddingX);
  line_->set_margin_top(kRowPaddingY);
  line_->set_margin_bottom(kRowPaddingY);
  add(*line_);

  // The callbacks capture a raw this, so none may run once the row is gone. The subscriptions are
  // the last members declared and so the first destroyed, while the fields the callbacks use still
  // exist.
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) { watchChat(); });
  modeSub_ = container_.get(multiSelectModeProvider)->listen([this](const bool&) { refresh(); });
  selectionSub_ = container_.get(selectedMessagesProvider)
                      ->listen([this](const std::vector<core::MessageItem>&) { applySelection(); });
  // look_ is still null here, so refresh does not put the work off although the row is not mapped
  // yet, and the first build happens at once.
  watchChat();
  show_all();
}

// Defined here because unique_ptr<Look> needs the complete type to delete it, and the header only
// declares Look.
MessageRow::~MessageRow() = default;

void MessageRow::watchChat() {
  // The old chat's information must no longer refresh the row; with no chat open, nothing takes
  // the subscription's place.
  infoSub_.reset();
  if (auto chat = conversations::currentChat(container_)) {
    infoSub_ = container_.get(chatInfoProvider, chat->chatId)->listen([this](const ChatInfo&) {
      refresh();
    });
  }
  refresh();
}

void MessageRow::refresh() {
  // A row out of sight (waiting in the list's pool or cache) catches up when it is shown
  // again: a chat switch would otherwise rebuild every row the list keeps.
  if (look_ && !get_mapped()) {
    // Only the fact of a change is kept. updateLook reads the providers afresh, so several changes
    // while the row is hidden cost one update.
    stale_ = true;
    return;
  }
  updateLook();
}

void MessageRow::catchUp() {
  if (stale_) updateLook();
  // body_ is read after updateLook, which may have rebuilt the row and replaced it.
  if (body_) {
    if (auto* bubble = dynamic_cast<TextMessageBubble*>(&body_->content())) bubble->catchUp();
  }
}

void MessageRow::on_map() {
  // Comes before the base call, so the widgets are already right when they are mapped with the
  // row.
  catchUp();
  Gtk::EventBox::on_map();
}

// Returns true when the look differed and the row now shows message_ under the new one; false
// means no widget was touched. rebind depends on this to know whether the new message still has to
// be shown.
bool MessageRow::updateLook(const core::MessageItem* shown) {
  stale_ = false;
  Look look;
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  look.multiSelect = container_.get(multiSelectModeProvider)->get();
  // Without an open chat the defaults stay, chatOpen is false and build leaves the row empty.
  if (chat) {
    const ChatInfo& info = container_.get(chatInfoProvider, chat->chatId)->state();
    look.chatOpen = true;
    look.chatId = chat->chatId;
    look.chatType = chat->chatType;
    look.remarkName = info.remarkName;
    look.myGroupNickname = info.myGroupNickname;
    look.masterId = info.masterId;
    look.admins = info.admins;
    look.blockFriends = info.blockFriends;
  }
  if (look_ && *look_ == look) return false;
  // The new look must be in look_ before showInPlace runs, which compares it with the old one
  // passed in. On the first run the old one is null and the row is built.
  std::unique_ptr<Look> before = std::exchange(look_, std::make_unique<Look>(std::move(look)));
  // Another chat of the same kind (a switch between two groups) keeps a plain text row.
  if (!before || !showInPlace(shown ? *shown : message_, *before)) build(*look_);
  // Needed after both paths: a new check box starts unticked, and message_ may be another message
  // than before.
  applySelection();
  return true;
}

void MessageRow::build(const Look& look) {
  ui::discardChildren(*line_);
  // These pointed at the widgets just discarded. The other methods test them for null, so each
  // must be cleared before the early returns below.
  check_ = nullptr;
  avatar_ = nullptr;
  body_ = nullptr;
  recall_ = nullptr;
  shownName_.clear();
  if (!look.chatOpen) return;  // no open chat: an empty row

  const ChatInfo info = look.info();
  shownName_ = shownSenderName(message_, info);

  if (look.multiSelect) {
    check_ = Gtk::make_managed<Gtk::CheckButton>();
    check_->get_style_context()->add_class("message-row-check");
    check_->set_valign(Gtk::ALIGN_CENTER);
    check_->signal_toggled().connect([this] {
      // set_active in applySelection emits this signal too; without the guard a selection changed
      // elsewhere would be reported as the user's own click.
      if (settingCheck_) return;
      // With no handler set, or one that leaves the selection alone, the tick just made is taken
      // back below.
      if (auto& changed = rowSlots().onRowCheckboxChanged) {
        changed(container_, message_, check_->get_active());
      }
      applySelection();  // the box always shows the selection as held
    });
    line_->pack_start(*check_, Gtk::PACK_SHRINK);
  }

  const AvatarChat avatarChat{look.chatId, look.chatType, look.blockFriends};
  const AvatarSender sender{message_.avatarUrl, message_.senderId, shownName_};
  // A recalled row has recall_ set and no body_, so showInPlace refuses it and a later change of
  // look or message builds it again.
  if (message_.isRecall != 0) {
    auto* avatar =
        Gtk::make_managed<MessageAvatar>(container_, &avatarChat, sender, kRecalledAvatarSize);
    avatar_ = avatar;
    recall_ =
        Gtk::make_managed<RecallLine>(avatar, recallNoticeText(shownName_, message_.isRecall));
    line_->pack_start(*recall_, Gtk::PACK_EXPAND_WIDGET);
    show_all();
    return;
  }

  const bool own = message_.position == kOwnPosition;
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kAvatarBodyGap);
  avatar_ = Gtk::make_managed<MessageAvatar>(container_, &avatarChat, sender, kAvatarSize);
  auto* tap = Gtk::make_managed<Gtk::EventBox>();
  tap->set_visible_window(false);  // it only listens for the press
  tap->set_valign(Gtk::ALIGN_START);
  tap->add(*avatar_);
  // Asked at the press: a row kept across a chat switch follows the new chat's rule.
  tap->signal_button_press_event().connect([this](GdkEventButton* event) {
    // Returning false lets the press travel on to the parent widgets.
    if (cardBlocked()) return false;
    // The extra GDK_2BUTTON_PRESS event of a double click and presses of other buttons are passed
    // on as well.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return false;
    onAvatarPress(event);
    return true;
  });
  body_ = Gtk::make_managed<MessageBody>(message_, shownName_,
                                         buildMessageContent(container_, message_), info, index_);
  if (own) {
    inner->pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
    inner->pack_start(*tap, Gtk::PACK_SHRINK);
  } else {
    inner->pack_start(*tap, Gtk::PACK_SHRINK);
    inner->pack_start(*body_, Gtk::PACK_EXPAND_WIDGET);
  }
  line_->pack_start(*inner, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

void MessageRow::rebind(const core::MessageItem& message, int index) {
  // The widgets still show the old message, so it is kept to judge whether they can be reused,
  // while message_ must hold the new one before updateLook or showInPlace reads it.
  core::MessageItem before = std::move(message_);
  message_ = message;
  index_ = index;
  // A look that changed meanwhile shows the new message already (in place or rebuilt).
  if (stale_ && updateLook(&before)) return;
  // The look has not changed on this path, so look_ also serves as the look the widgets were made
  // under.
  if (look_ && !showInPlace(before, *look_)) build(*look_);
  applySelection();
}

// True for another member's message in a group whose blockFriends is 1; the user's own avatar
// still reacts.
bool MessageRow::cardBlocked() const {
  return look_ && message_.position != kOwnPosition && look_->chatType == proto::CT_GROUP &&
         look_->blockFriends == kNoSenderCardBlock;
}

namespace {

// A text message with nothing around its bubble: no recall, quote, buttons, instruction,
// tip, edit, failed send, VIP badge, role or tag chips.
bool plainText(const core::MessageItem& m, const ChatInfo& info) {
  if (m.contentType != proto::CONTENT_TYPE_TEXT || m.isRecall != 0 || m.isVip == 1) return false;
  if (!m.parentId.empty() || !m.content.buttons().empty() || !m.instruction.name.empty()) {
    return false;
  }
  if (!m.content.tip().empty() || m.editTime > 0 || !m.tagGroups.empty()) return false;
  // A failed send counts only on the user's own side.
  if (m.position == kOwnPosition && m.sendStatus == core::MessageSendStatus::fail) return false;
  // The role is looked up with the chat's information, so the same message can be plain under one
  // look and not under another.
  return roleTagText(info, m.senderId, m.senderType).empty();
}

}  // namespace

// False tells the caller to build. Both messages must be plain: extras of the old one would stay
// on screen, and those of the new one would be missing. A refusal can come after the avatar has
// already moved to the new chat, so the caller may not keep the widgets then.
bool MessageRow::showInPlace(const core::MessageItem& shown, const Look& shownLook) {
  if (!look_ || !look_->chatOpen || !shownLook.chatOpen || !body_ || !avatar_ || recall_) {
    return false;
  }
  if (shownLook.chatType != look_->chatType || shownLook.multiSelect != look_->multiSelect) {
    return false;
  }
  const ChatInfo info = look_->info();
  if (shown.position != message_.position || !plainText(shown, shownLook.info()) ||
      !plainText(message_, info)) {
    return false;
  }
  auto* bubble = dynamic_cast<TextMessageBubble*>(&body_->content());
  if (!bubble) return false;
  // The same address means rebind passed the current look, so the avatar already follows the right
  // chat.
  if (&shownLook != look_.get() &&
      !avatar_->setChat({look_->chatId, look_->chatType, look_->blockFriends})) {
    return false;
  }
  // The last step that can refuse; the name, picture and time change only after it.
  if (!bubble->showOtherText(message_)) return false;
  shownName_ = shownSenderName(message_, info);
  avatar_->setSender({message_.avatarUrl, message_.senderId, shownName_});
  body_->setSenderAndTime(shownName_, message_.sendTime);
  return true;
}

void MessageRow::onAvatarPress(GdkEventButton* event) {
  if (auto& open = rowSlots().openSenderCard)
    open(*avatar_, message_, event->x_root, event->y_root);
}

void MessageRow::applySelection() {
  const auto& chosen = container_.get(selectedMessagesProvider)->state();
  // Matches by msgId alone, so a selected copy whose other fields differ still marks this row.
  selected_ = std::any_of(chosen.begin(), chosen.end(),
                          [&](const core::MessageItem& m) { return m.msgId == message_.msgId; });
  auto style = get_style_context();
  if (selected_) {
    style->add_class("selected");
  } else {
    style->remove_class("selected");
  }
  if (check_ && check_->get_active() != selected_) {
    settingCheck_ = true;
    check_->set_active(selected_);
    settingCheck_ = false;
  }
}

Gtk::Widget* buildMessageRow(core::Container& container, const core::MessageItem& message,
                             int index) {
  if (message.contentType == proto::CONTENT_TYPE_TIP) return buildTipRow(message);
  return Gtk::make_managed<MessageRow>(container, message, index);
}

// The sides are separate kinds because showInPlace refuses a message of the other side. The user's
// own text gives 2, another's text 1.
int messageRowKind(const core::MessageItem& message) {
  if (message.contentType != proto::CONTENT_TYPE_TEXT) return 0;
  return message.position == kOwnPosition ? 2 : 1;
}

void catchUpMessageRow(Gtk::Widget& row) {
  if (auto* messageRow = dynamic_cast<MessageRow*>(&row)) messageRow->catchUp();
}

bool rebindMessageRow(Gtk::Widget& row, const core::MessageItem& message, int index) {
  auto* messageRow = dynamic_cast<MessageRow*>(&row);
  if (!messageRow) return false;
  messageRow->rebind(message, index);
  return true;
}

}  // namespace chat
