// ReorderableList: a LazyList in a scrolled window whose rows the user drags into a new
// order by a handle. Only the handle starts a drag (GTK drag and drop, within the app); a
// press elsewhere in a row is the row's own. While dragging, a mark shows where the row
// would land and the list scrolls by itself when the pointer nears its top or bottom edge.
//
//   class Packs : public ui::ReorderableListModel { ... dragHandle(row) gives its EventBox };
//   auto* list = Gtk::make_managed<ui::ReorderableList>(packs);
//   list->onReorder = [&](int from, int to) {
//     auto moved = items[from]; items.erase(items.begin() + from);
//     items.insert(items.begin() + to, moved);   // `to` counts after the removal
//     list->list().moved(from, to);
//   };
//
// The list does not change the model itself: the owner moves the item and tells the list.
// Main loop only.
#pragma once

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>

#include "ui/lists/lazy_list.h"

namespace ui {

class ReorderableListModel : public LazyListModel {
 public:
  // The part of `row` (one of createRow's widgets) that starts a drag; it needs a window of
  // its own (a Gtk::EventBox).
  virtual Gtk::Widget* dragHandle(Gtk::Widget& row) = 0;
};

class ReorderableList : public Gtk::Overlay {
 public:
  explicit ReorderableList(ReorderableListModel& model, LazyList::Options options = {});
  ~ReorderableList() override;
  ReorderableList(const ReorderableList&) = delete;
  ReorderableList& operator=(const ReorderableList&) = delete;

  LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }

  // A row was dropped somewhere else: `from` its old index, `to` its index once it has been
  // removed from `from` and inserted there.
  std::function<void(int from, int to)> onReorder;

  // The index a row dragged from `from` gets when dropped into gap `gap` (0: before the first
  // row, rowCount: after the last), counted after its removal.
  static int indexAfterRemoval(int from, int gap);
  // Registers the list's style (the first list does; start-up may do it earlier).
  static void ensureStyles();

  // While a drag runs: the row it started from and the gap the mark shows (else -1).
  int dragFrom() const { return dragFrom_; }
  int markGap() const { return markGap_; }

 private:
  class Adapter;

  void attachHandle(Gtk::Widget& row);
  void onDragBegin(Gtk::Widget& row, const Glib::RefPtr<Gdk::DragContext>& context);
  void endDrag();
  bool onDragMotion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
  bool onDragDrop(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y, guint time);
  int gapAt(int y) const;
  void showMark(int gap);
  void updateAutoScroll(int y);
  bool autoScrollStep();

  ReorderableListModel& model_;
  std::unique_ptr<Adapter> adapter_;
  Gtk::ScrolledWindow scroller_;
  LazyList* list_ = nullptr;
  Gtk::Widget* mark_ = nullptr;
  std::map<Gtk::Widget*, int> rowIndex_;  // bound rows
  int dragFrom_ = -1;
  int markGap_ = -1;
  double scrollSpeed_ = 0;  // pixels per step; 0: not scrolling
  int lastY_ = 0;           // the pointer's last height over the list
  sigc::connection scrollTimer_;
};

}  // namespace ui
