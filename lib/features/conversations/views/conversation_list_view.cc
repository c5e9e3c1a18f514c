/*
 * Shows the pin strip and the conversation rows as one lazily built list, with this widget acting
 * as the list's model. Copies of the published rows and of whether there are pins are kept here,
 * and list indexes are worked out from them. Changes to the rows, the selection or the pins arrive
 * through three subscriptions, which reset the list, insert or remove the strip, or rebind the
 * rows. Clicks and menu choices go to the conversation actions, whose results come back through
 * the same subscriptions.
 */
#include "features/conversations/views/conversation_list_view.h"

#include "core/state/container.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/sticky_list.h"
#include "features/conversations/views/conversation_actions.h"
#include "features/conversations/views/conversation_row.h"
#include "features/conversations/views/conversations_css.h"
#include "features/conversations/views/pinned_strip.h"

namespace conversations {

namespace {

constexpr int kEstimatedRowHeight = 64;

}  // namespace

ConversationListView::ConversationListView(core::Container& container) : container_(container) {
  addConversationsCss();
  get_style_context()->add_class("conversation-column");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The model base is private, so the conversion is made here, inside the class; make_managed
  // could not do it from *this.
  ui::LazyListModel& model = *this;
  list_ = Gtk::make_managed<ui::LazyList>(
      model, ui::LazyList::Options{.estimatedRowHeight = kEstimatedRowHeight});
  add(*list_);

  auto conversations = container_.get(conversationListProvider);
  auto selected = container_.get(selectedChatIdProvider);
  auto pins = container_.get(stickyListProvider);
  // The local copies are filled before the list is first reset, because rowCount and rowKind
  // answer from them.
  rows_ = conversations->state();
  hasStrip_ = !pins->state().empty();
  rowsSubscription_ = conversations->listen([this](const ConversationRows& rows) { onRows(rows); });
  selectedSubscription_ = selected->listen([this](const std::string&) { rebindConversations(); });
  pinsSubscription_ =
      pins->listen([this](const std::vector<StickyItem>& items) { onPins(!items.empty()); });
  list_->reset();
  show_all();

  // First set-up: the rows (opening the first chat when none is open) and the pins.
  conversations->refreshAndSelectFirstIfNone();
  // Started after the listeners are in place, so the loaded pins reach onPins.
  pins->loadStickyList().detach();
}

ConversationListView::~ConversationListView() = default;

// With the strip and three conversations this is 4: index 0 is the strip and indexes 1 to 3 are
// the rows.
int ConversationListView::rowCount() const {
  return firstConversationIndex() + static_cast<int>(rows_.size());
}

int ConversationListView::rowKind(int index) const {
  return hasStrip_ && index == 0 ? kStripKind : kConversationKind;
}

Gtk::Widget* ConversationListView::createRow(int kind) {
  // Counts the strip as well as conversation rows.
  ++createdRows_;
  if (kind == kStripKind) return new PinnedConversationStrip(container_);
  return new ConversationRowView();
}

void ConversationListView::bindRow(Gtk::Widget& row, int index) {
  auto* view = dynamic_cast<ConversationRowView*>(&row);
  // Turns a list index into a position in rows_: with the strip shown, index 2 is rows_[1]. The
  // strip fails the cast above and is left alone, since it gets its data from the container.
  const int at = index - firstConversationIndex();
  if (!view || at < 0 || at >= static_cast<int>(rows_.size())) return;
  const ConversationRow item = rows_[at];
  const bool pinned = container_.get(stickyListProvider)->isPinned(item->chatId);
  view->bind(*item, item->chatId == container_.get(selectedChatIdProvider)->get());
  // Opening moves the highlight, which rebinds the rows and replaces this very function while it
  // runs; the row view therefore calls a copy, which keeps `item` alive.
  view->onOpen = [this, item] {
    openConversationRow(container_, item);
    // The counts were cleared in place after the highlight moved: draw them.
    rebindConversations();
  };

  const auto titles = conversationMenuTitles(pinned, item->noNotify);
  const std::string chatId = item->chatId;
  const proto::ChatType chatType = item->chatType;
  // The menu entry sends the opposite of the present state: 1 becomes 0, anything else becomes 1.
  const int muteTo = item->noNotify == 1 ? 0 : 1;
  view->setItems(
      {app::ContextMenuItem::entry(
           titles[0],
           [this, chatId, chatType, pinned] {
             // `pinned` is the state at binding time, so the rows must be bound again when the
             // pins change, or the entry would repeat the old action.
             pinConversation(container_, chatId, chatType, !pinned).detach();
           }),
       app::ContextMenuItem::entry(
           titles[1],
           [this, chatId, muteTo] { muteConversation(container_, chatId, muteTo).detach(); }),
       app::ContextMenuItem::entry(
           titles[2], [this, chatId] { deleteConversation(container_, chatId).detach(); })});
}

std::string ConversationListView::rowKey(int index) const {
  const int at = index - firstConversationIndex();
  // Index 0 with the strip shown gives -1 here and so the strip's fixed key; conversations are
  // keyed by chat id.
  if (at < 0 || at >= static_cast<int>(rows_.size())) return "pinned-strip";
  return rows_[at]->chatId;
}

ConversationRowView* ConversationListView::rowFor(const std::string& chatId) const {
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (rows_[i]->chatId != chatId) continue;
    // The position is shifted back to a list index; without that, a shown strip would make this
    // return the row above.
    return dynamic_cast<ConversationRowView*>(list_->rowWidget(i + firstConversationIndex()));
  }
  return nullptr;
}

PinnedConversationStrip* ConversationListView::strip() const {
  return hasStrip_ ? dynamic_cast<PinnedConversationStrip*>(list_->rowWidget(0)) : nullptr;
}

void ConversationListView::onRows(const ConversationRows& rows) {
  const bool sameCount = rows.size() == rows_.size();
  // Stored before the list is told, as the list reads the new rows through the model. An equal
  // count keeps the widgets and only redraws their contents, even if the order changed.
  rows_ = rows;
  if (sameCount) {
    rebindConversations();
  } else {
    list_->reset();
  }
}

void ConversationListView::onPins(bool hasPins) {
  if (hasPins != hasStrip_) {
    // Set before the list hears of the change, so that rowCount and the index shift already
    // describe the new layout.
    hasStrip_ = hasPins;
    if (hasPins) {
      list_->inserted(0, 1);
    } else {
      list_->removed(0, 1);
    }
  }
  // The menus say 置顶 or 取消置顶 by the pins.
  rebindConversations();
}

void ConversationListView::rebindConversations() {
  // The range begins after the strip, so the strip is not rebound.
  list_->changed(firstConversationIndex(), static_cast<int>(rows_.size()));
}

}  // namespace conversations
