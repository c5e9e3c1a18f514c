#include "features/chat/views/chat_message_list.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/scrollbar.h>
#include <gtkmm/scrolledwindow.h>

#include <utility>

#include "app/nav/nav_state.h"
#include "core/state/container.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/message_list.h"
#include "features/chat/message_paging.h"
#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/chat/views/chat_list_chips.h"
#include "features/chat/views/chat_list_scroll.h"
#include "features/chat/views/message_row.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "ui/lists/lazy_list.h"

namespace chat {

namespace {

// Where the chips float: from the list's right and bottom edges.
constexpr int kChipRightMargin = 30;
constexpr int kChipBottomMargin = 20;
// Counted for messages not yet measured.
constexpr int kEstimatedRowHeight = 72;
// Another chat's first frame binds the rows in view only; the margin beyond each edge
// follows when the loop is idle.
constexpr double kSwitchMargin = 0.0;

MessageRowBuilder defaultRowBuilder() {
  return [](core::Container& container, const core::MessageItem& item, int index) {
    return buildMessageRow(container, item, index);
  };
}

MessageRowRecycler defaultRowRecycler() {
  return {&messageRowKind, &rebindMessageRow, &catchUpMessageRow};
}

void anchorChip(Gtk::Widget& chip) {
  chip.set_no_show_all(true);  // shown by the chats' state only
  chip.set_halign(Gtk::ALIGN_END);
  chip.set_valign(Gtk::ALIGN_END);
  chip.set_margin_end(kChipRightMargin);
  chip.set_margin_bottom(kChipBottomMargin);
}

}  // namespace

ChatMessageList::ChatMessageList(core::Container& container, MessageRowBuilder rowBuilder)
    : container_(container),
      model_(container, rowBuilder ? rowBuilder : defaultRowBuilder(),
             rowBuilder ? MessageRowRecycler{} : defaultRowRecycler()) {
  addChatListCss();
  get_style_context()->add_class("chat-message-list");

  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_overlay_scrolling(false);
  list_ = Gtk::make_managed<ui::LazyList>(
      model_, ui::LazyList::Options{.direction = ui::LazyList::Direction::bottomUp,
                                    .estimatedRowHeight = kEstimatedRowHeight,
                                    .requestRowsHeight = true,
                                    .resetMargin = kSwitchMargin});
  list_->set_name("message_list_view");
  model_.attach(list_);
  scroller_->add(*list_);
  // The overlay measures its chips from the main child: a column of the scroller and the
  // chips' room, so that the chips can lie below the newest row instead of over it.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*scroller_, true, true);
  chipRoom_ = Gtk::make_managed<Gtk::Box>();
  chipRoom_->set_no_show_all(true);
  column->pack_start(*chipRoom_, false, false);
  add(*column);

  mentionChips_ = Gtk::make_managed<MentionChips>();
  anchorChip(*mentionChips_);
  add_overlay(*mentionChips_);
  newestChip_ = Gtk::make_managed<NewestMessageChip>();
  anchorChip(*newestChip_);
  add_overlay(*newestChip_);
  column->show();
  // The corner is measured from the rows, left of the scroll bar while there is one.
  scroller_->signal_size_allocate().connect([this](Gtk::Allocation&) {
    Gtk::Widget* bar = scroller_->get_vscrollbar();
    const int barWidth = bar && bar->get_visible() ? bar->get_allocated_width() : 0;
    mentionChips_->set_margin_end(kChipRightMargin + barWidth);
    newestChip_->set_margin_end(kChipRightMargin + barWidth);
  });
  scroller_->show_all();
  show();
  mentionChips_->show();

  controller_ = std::make_shared<LazyListScrollController>(*list_, *scroller_,
                                                           [this] { return model_.rowCount(); });
  model_.onListChanged = [this] { controller_->noteListChanged(); };
  container_.get(chatScrollControllerProvider)->set(controller_);

  paging_ = std::make_unique<MessageListPaging>(container_);
  controller_->addScrollListener([this] { paging_->onMessageListScroll(); });
  paging_->subscribeBusEvents();

  newestChip_->signal_clicked().connect([this] { paging_->jumpToNewest(); });
  mentionChips_->onTap = [this] { paging_->jumpToLatestMention(); };

  auto current = container_.get(conversations::currentChatProvider);
  subscriptions_.push_back(
      current->listen([this](const conversations::ConversationRow& chat) { showChat(chat); }));
  auto rebuild = [this] { model_.rebindAll(); };
  subscriptions_.push_back(
      container_.get(selectedMessagesProvider)
          ->listen([rebuild](const std::vector<core::MessageItem>&) { rebuild(); }));
  subscriptions_.push_back(
      container_.get(multiSelectModeProvider)->listen([rebuild](const bool&) { rebuild(); }));
  subscriptions_.push_back(
      container_.get(app::currentChatIdProvider)->listen([this](const std::string&) {
        updateChips();
      }));
  subscriptions_.push_back(
      container_.get(conversations::openChatAtRecordsProvider)
          ->listen([this](const std::vector<proto::AtRecord>&) { updateChips(); }));
  showChat(current->state());
}

ChatMessageList::~ChatMessageList() {
  subscriptions_.clear();
  messagesSubscription_.reset();
  paging_.reset();
  if (auto& stop = chatLoadSlots().stopVoicePlayback) stop(container_);
  // After a sign-out reset the holder is gone; making a fresh one here would leave it behind.
  if (container_.contains(chatScrollControllerProvider.name())) {
    auto holder = container_.get(chatScrollControllerProvider);
    if (holder->get() == controller_) holder->set(nullptr);
  }
  controller_->detach();
  // The rows go before the model that made them.
  gtk_widget_destroy(GTK_WIDGET(list_->gobj()));
}

std::optional<int> ChatMessageList::findMessageRowIndex(const std::string& key) const {
  return model_.findMessageRowIndex(key);
}

void ChatMessageList::showChat(const conversations::ConversationRow& chat) {
  const std::string chatId = chat ? chat->chatId : std::string();
  if (chatId == chatId_) {
    updateChips();
    return;
  }
  chatId_ = chatId;
  messagesSubscription_.reset();
  if (chatId_.empty()) {
    model_.showChat("", MessageList());
  } else {
    auto messages = container_.get(messageListProvider, chatId_);
    messagesSubscription_ =
        messages->listen([this](const MessageList& next) { model_.update(next); });
    model_.showChat(chatId_, messages->messages());
  }
  updateChips();
}

void ChatMessageList::updateChips() {
  const auto& records = container_.get(conversations::openChatAtRecordsProvider)->get();
  const std::string& marker = container_.get(app::currentChatIdProvider)->get();
  mentionChips_->setRecords(chatId_.empty() ? std::vector<proto::AtRecord>{} : records);
  mentionChips_->set_visible(!chatId_.empty() && !records.empty());
  // The mention chips stay up until tapped: the rows end above them.
  const int room = mentionChips_->get_visible() ? mentionChips_->reservedHeight() : 0;
  chipRoom_->set_size_request(-1, room);
  chipRoom_->set_visible(room > 0);
  newestChip_->set_visible(!chatId_.empty() && marker == chatId_ && records.empty());
}

}  // namespace chat
