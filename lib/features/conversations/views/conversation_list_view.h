// ConversationListView: the conversation column of the home frame. The pin strip (while
// there is at least one pin) and then one row per published conversation, built only while
// scrolled into view (ui::LazyList). The row of selectedChatIdProvider is highlighted; a
// click opens the chat; the right-click menu pins, mutes and deletes. Made once per
// session view: its first set-up loads the list (opening the first chat when none is open)
// and the pins. Main loop only.
//
//   auto* column = Gtk::make_managed<conversations::ConversationListView>(app::appContainer());
//   pane.pack_start(*column, true, true);
#pragma once

#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "core/state/subscription.h"
#include "features/conversations/conversation_item.h"
#include "ui/lists/lazy_list.h"

namespace core {
class Container;
}

namespace conversations {

class ConversationRowView;
class PinnedConversationStrip;

class ConversationListView : public Gtk::ScrolledWindow, private ui::LazyListModel {
 public:
  explicit ConversationListView(core::Container& container);
  ~ConversationListView() override;

  ui::LazyList& list() { return *list_; }
  // The row widget showing `chatId`, or null when it is not built (scrolled away).
  ConversationRowView* rowFor(const std::string& chatId) const;
  // The strip while it is shown, else null.
  PinnedConversationStrip* strip() const;
  // Row widgets made so far (recycled ones are counted once).
  int createdRows() const { return createdRows_; }

 private:
  enum RowKind { kConversationKind = 0, kStripKind = 1 };

  // LazyListModel.
  int rowCount() const override;
  int rowKind(int index) const override;
  Gtk::Widget* createRow(int kind) override;
  void bindRow(Gtk::Widget& row, int index) override;
  std::string rowKey(int index) const override;

  int firstConversationIndex() const { return hasStrip_ ? 1 : 0; }
  void onRows(const ConversationRows& rows);
  void onPins(bool hasPins);
  void rebindConversations();

  core::Container& container_;
  ConversationRows rows_;
  bool hasStrip_ = false;
  int createdRows_ = 0;
  ui::LazyList* list_;
  core::Subscription rowsSubscription_;
  core::Subscription selectedSubscription_;
  core::Subscription pinsSubscription_;
};

}  // namespace conversations
