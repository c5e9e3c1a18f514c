/*
 * Runs multi-select mode: entering and leaving it, the bar of actions, and the batch recall with
 * its answer. Mode and selection live in container providers, so the free functions work without a
 * bar. MultiSelectBar listens to the open chat, that chat's information and the selection, and
 * builds its buttons anew on a change of any of them. A recall goes from the bar's checks to the
 * request, and the answer comes back to applyBatchRecallResult through a slot. installMultiSelect
 * fills that slot and the ones for the menu, the check boxes and the chat page, so it has to run
 * before they are used.
 */
#include "features/chat/multi_select_bar.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <chrono>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/image_eviction.h"
#include "features/chat/message_list.h"
#include "features/chat/message_menu_slots.h"
#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/chat/share_image_preview.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/common/kit_css.h"

namespace chat {

namespace {

constexpr int kBarIconSize = 20;
constexpr int kBarPaddingY = 12;
// Levels are compared for equality with these two values, not as a scale.
constexpr int kGroupOwnerLevel = 100;
constexpr int kGroupAdminLevel = 2;

std::string multiSelectBarCss(const ui::AppPalette&) {
  return ".multi-select-bar { background-color: @background; }\n"
         ".multi-select-action { padding: 2px 8px; }\n"
         ".multi-select-circle { background-color: @surfaceMuted; border-radius: 50%; "
         "min-width: 44px; min-height: 44px; }\n"
         ".multi-select-circle image { color: @textPrimary; }\n"
         ".multi-select-action:hover .multi-select-circle { background-color: @primarySoft; }\n"
         ".multi-select-label { font-size: 12px; color: @textSecondary; }\n";
}

// Whole seconds, the fraction cut off: 5999 ms gives 5.
std::int64_t batchRecallNowSeconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

// Reads the level the chat information holds at this moment. The bar listens to that information,
// so a level that changes later leads to a rebuild.
int myLevelIn(core::Container& container, const std::string& chatId) {
  return container.get(chatInfoProvider, chatId)->state().myLevel;
}

// The label is also set as tooltip and accessible name, and MultiSelectBar::button() finds a
// button by that tooltip, so the two must stay equal. The button is managed: the container it is
// packed into owns it.
Gtk::Button* barAction(const std::string& label, const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  button->get_style_context()->add_class("multi-select-action");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* circle = Gtk::make_managed<Gtk::Box>();
  circle->get_style_context()->add_class("multi-select-circle");
  circle->set_halign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(kBarIconSize);
  image->set_hexpand(true);
  image->set_vexpand(true);
  circle->pack_start(*image, Gtk::PACK_EXPAND_WIDGET);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->get_style_context()->add_class("multi-select-label");
  column->pack_start(*circle, Gtk::PACK_SHRINK);
  column->pack_start(*text, Gtk::PACK_SHRINK);
  button->add(*column);
  button->set_tooltip_text(label);
  if (auto atk = button->get_accessible()) atk->set_name(label);
  return button;
}

}  // namespace

bool isAllSentByMe(const std::vector<core::MessageItem>& selection, const std::string& userId) {
  if (selection.empty()) return false;
  const std::string& first = selection.front().senderId;
  const bool same = std::all_of(selection.begin(), selection.end(),
                                [&](const core::MessageItem& m) { return m.senderId == first; });
  return same && first == userId;
}

// Own messages pass in any kind of chat. Otherwise it takes a group and level 100 or 2 exactly;
// level 3 or 99 does not pass. An empty selection is not the user's own, so it passes only by the
// group rule.
bool mayBatchRecall(const std::vector<core::MessageItem>& selection, const std::string& userId,
                    proto::ChatType chatType, int myLevel) {
  if (isAllSentByMe(selection, userId)) return true;
  return chatType == proto::CT_GROUP && (myLevel == kGroupOwnerLevel || myLevel == kGroupAdminLevel);
}

// The message is selected before the flag goes up, so whatever reacts to the mode already finds it
// in the selection. Without an open chat the level passed on is 0.
void enterMultiSelectWith(core::Container& container, const core::MessageItem& message) {
  int level = 0;
  if (auto chat = conversations::currentChat(container)) level = myLevelIn(container, chat->chatId);
  container.get(selectedMessagesProvider)->selectMessage(message, level);
  container.get(multiSelectModeProvider)->set(true);
}

void onRowCheckboxChanged(core::Container& container, const core::MessageItem& message,
                          bool selected) {
  auto selection = container.get(selectedMessagesProvider);
  // Dropping a message needs no level, so this path returns before the chat is looked up.
  if (!selected) {
    selection->deselectMessage(message);
    return;
  }
  int level = 0;
  if (auto chat = conversations::currentChat(container)) level = myLevelIn(container, chat->chatId);
  selection->selectMessage(message, level);
}

void leaveMultiSelect(core::Container& container) {
  container.get(multiSelectModeProvider)->set(false);
  container.get(selectedMessagesProvider)->clearSelection();
}

// Works from the request alone, not from the open chat or the present selection, since both may
// have changed while the service was answering.
void applyBatchRecallResult(core::Container& container, const RecallRequest& request,
                            const proto::common::ThinResponse& answer) {
  if (answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    return;
  }
  // Taken once, so all messages of the batch carry the same recall time.
  const std::int64_t now = batchRecallNowSeconds();
  auto list = container.get(messageListProvider, request.chatId);
  auto conversations = container.get(conversations::conversationListProvider);
  for (const std::string& msgId : request.msgIds) {
    // Marks the message where the list holds it, and the replies quoting it either way: a
    // message paged out meanwhile still changes what quotes it.
    list->applyRecall(msgId, now);
    conversations->markConversationRecalled(request.chatId);
  }
  for (const std::string& url : request.imageUrls) {
    // Empty entries belong to messages that are not pictures. The eviction runs detached, and
    // leaving the mode does not wait for it.
    if (!url.empty()) evictCachedImage(url).detach();
  }
  leaveMultiSelect(container);
}

// The subscriptions are members because their callbacks capture this and must end with the bar.
// The closing watchChat() does the first build for a chat that is already open.
MultiSelectBar::MultiSelectBar(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
  ui::ensureKitCss("chat-multi-select-bar", multiSelectBarCss);
  get_style_context()->add_class("multi-select-bar");
  row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // Gives the buttons equal widths, whether or not the recall button is among them.
  row_->set_homogeneous(true);
  row_->set_margin_top(kBarPaddingY);
  row_->set_margin_bottom(kBarPaddingY);
  row_->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*row_, Gtk::PACK_EXPAND_WIDGET);
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) { watchChat(); });
  selectionSub_ = container_.get(selectedMessagesProvider)
                      ->listen([this](const std::vector<core::MessageItem>&) { rebuild(); });
  watchChat();
}

void MultiSelectBar::watchChat() {
  // Dropped first, so the former chat's information no longer triggers rebuilds, also when no chat
  // is open now.
  infoSub_.reset();
  if (auto chat = conversations::currentChat(container_)) {
    infoSub_ = container_.get(chatInfoProvider, chat->chatId)->listen([this](const ChatInfo&) {
      rebuild();
    });
  }
  rebuild();
}

// Can be reached from a click on one of its own buttons: 取消选择 empties the selection, which
// notifies selectionSub_. The clicked button is then among the children discarded here.
void MultiSelectBar::rebuild() {
  ui::discardChildren(*row_);
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  if (!chat) return;
  const auto& selection = container_.get(selectedMessagesProvider)->state();
  // The handler copies the member pointer, because this lambda's parameters are gone by the time
  // of a click. The buttons without a member method of their own are connected separately.
  auto add = [this](const std::string& label, const char* icon, void (MultiSelectBar::*act)()) {
    Gtk::Button* b = barAction(label, icon);
    b->signal_clicked().connect([this, act] { (this->*act)(); });
    row_->pack_start(*b, Gtk::PACK_EXPAND_WIDGET);
  };
  add(kMakePictureAction, "image-x-generic-symbolic", &MultiSelectBar::showShareImagePreview);
  Gtk::Button* clear = barAction(kClearSelectionAction, "edit-delete-symbolic");
  clear->signal_clicked().connect(
      [this] { container_.get(selectedMessagesProvider)->clearSelection(); });
  row_->pack_start(*clear, Gtk::PACK_EXPAND_WIDGET);
  // Depends on the senders in the selection and on the user's level, which is why a change of
  // either rebuilds the bar. A group's owner or administrator gets the button with nothing
  // selected too; pressing it then does nothing.
  if (mayBatchRecall(selection, core::currentUser.userid(), chat->chatType,
                     myLevelIn(container_, chat->chatId))) {
    add(kBatchRecallAction, "edit-undo-symbolic", &MultiSelectBar::recallSelectedMessages);
  }
  Gtk::Button* leave = barAction(kLeaveMultiSelectAction, "window-close-symbolic");
  leave->signal_clicked().connect([this] { leaveMultiSelect(container_); });
  row_->pack_start(*leave, Gtk::PACK_EXPAND_WIDGET);
  // GTK 3 creates widgets hidden, so without this the new buttons would not appear.
  row_->show_all();
}

Gtk::Button* MultiSelectBar::button(const std::string& label) const {
  for (Gtk::Widget* child : row_->get_children()) {
    auto* b = dynamic_cast<Gtk::Button*>(child);
    if (b && b->get_tooltip_text() == label) return b;
  }
  return nullptr;
}

// The right is checked again at the click rather than taken from the button being shown. The count
// comes first, so a selection that is too large gets that toast even when the right is missing as
// well.
void MultiSelectBar::recallSelectedMessages() {
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  const auto& selection = container_.get(selectedMessagesProvider)->state();
  if (!chat || selection.empty()) return;
  // Ten messages pass, eleven are turned down as a whole.
  if (selection.size() > kMaxBatchRecall) {
    app::showToast(kTooManyToRecall);
    return;
  }
  if (!mayBatchRecall(selection, core::currentUser.userid(), chat->chatType,
                      myLevelIn(container_, chat->chatId))) {
    app::showToast(kNoRecallRight);
    return;
  }
  // The two lists run in parallel, one entry each per message. A text followed by an image gives
  // two ids and the addresses "" and the image's.
  std::vector<std::string> msgIds;
  std::vector<std::string> imageUrls;
  for (const core::MessageItem& m : selection) {
    msgIds.push_back(m.msgId);
    const bool picture = m.contentType == proto::CONTENT_TYPE_IMAGE ||
                         m.contentType == proto::CONTENT_TYPE_EXPRESSION;
    imageUrls.push_back(picture ? m.content.imageurl() : std::string());
  }
  // The chat:: prefix is needed because the member of the same name hides the free function. The
  // task is detached, so the bar keeps no handle to it.
  chat::recallSelectedMessages(*this, container_, chat, std::move(msgIds), std::move(imageUrls))
      .detach();
}

void MultiSelectBar::showShareImagePreview() {
  // Qualified for the same reason as the recall: the unqualified name would find this member.
  chat::showShareImagePreview(*this, container_);
}

Gtk::Widget* buildMultiSelectBar(core::Container& container) {
  return Gtk::make_managed<MultiSelectBar>(container);
}

// Assigns the slots, so a second call merely sets the same handlers again.
void installMultiSelect() {
  messageMenuSlots().startMultiSelectWith = &enterMultiSelectWith;
  rowSlots().onRowCheckboxChanged = &onRowCheckboxChanged;
  // The chat passed in is ignored, because the bar follows the open chat by itself.
  chatPageSlots().multiSelectBar = [](core::Container& container, const ChatRef&) {
    return buildMultiSelectBar(container);
  };
  recallAnswerSlots().applyBatchRecallResult = &applyBatchRecallResult;
}

}  // namespace chat
