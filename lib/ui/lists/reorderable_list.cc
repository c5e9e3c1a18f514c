#include "ui/lists/reorderable_list.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <algorithm>
#include <cmath>

#include "ui/common/kit_css.h"

namespace ui {

namespace {

constexpr char kRowTarget[] = "application/x-larkbay-list-row";
// The pointer this close to an edge scrolls the list, faster the closer it is.
constexpr int kAutoScrollEdge = 40;
constexpr double kAutoScrollMaxStep = 12.0;
constexpr unsigned kAutoScrollIntervalMs = 16;
constexpr int kDropMarkHeight = 2;

std::vector<Gtk::TargetEntry> rowTargets() {
  return {Gtk::TargetEntry(kRowTarget, Gtk::TARGET_SAME_APP, 0)};
}

}  // namespace

void ReorderableList::ensureStyles() {
  ensureKitCss("reorderable-list", [](const AppPalette&) {
    return std::string(".reorder-drop-mark { background-color: @primary; min-height: 2px; }\n");
  });
}

// Hands the rows to the owner's model and keeps track of which item each row shows.
class ReorderableList::Adapter : public LazyListModel {
 public:
  Adapter(ReorderableList& owner, ReorderableListModel& model) : owner_(owner), model_(model) {}
  int rowCount() const override { return model_.rowCount(); }
  int rowKind(int index) const override { return model_.rowKind(index); }
  Gtk::Widget* createRow(int kind) override {
    Gtk::Widget* row = model_.createRow(kind);
    if (row) owner_.attachHandle(*row);
    return row;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    owner_.rowIndex_[&row] = index;
    model_.bindRow(row, index);
  }
  void unbindRow(Gtk::Widget& row) override {
    owner_.rowIndex_.erase(&row);
    model_.unbindRow(row);
  }
  std::string rowKey(int index) const override { return model_.rowKey(index); }
  std::optional<int> indexOfKey(const std::string& key) const override {
    return model_.indexOfKey(key);
  }

 private:
  ReorderableList& owner_;
  ReorderableListModel& model_;
};

ReorderableList::ReorderableList(ReorderableListModel& model, LazyList::Options options)
    : model_(model), adapter_(std::make_unique<Adapter>(*this, model)) {
  ensureStyles();
  list_ = Gtk::make_managed<LazyList>(*adapter_, options);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  add(scroller_);
  auto* mark = Gtk::make_managed<Gtk::Box>();
  mark->get_style_context()->add_class("reorder-drop-mark");
  mark->set_size_request(-1, kDropMarkHeight);
  mark->set_valign(Gtk::ALIGN_START);
  mark->set_no_show_all(true);
  add_overlay(*mark);
  set_overlay_pass_through(*mark, true);
  mark_ = mark;

  list_->drag_dest_set(rowTargets(), Gtk::DestDefaults(0), Gdk::ACTION_MOVE);
  list_->signal_drag_motion().connect(sigc::mem_fun(*this, &ReorderableList::onDragMotion), false);
  list_->signal_drag_drop().connect(sigc::mem_fun(*this, &ReorderableList::onDragDrop), false);
  list_->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::DragContext>&, guint) {
    showMark(-1);
    scrollSpeed_ = 0;
  });
  scroller_.show_all();
}

ReorderableList::~ReorderableList() { scrollTimer_.disconnect(); }

int ReorderableList::indexAfterRemoval(int from, int gap) { return gap > from ? gap - 1 : gap; }

void ReorderableList::attachHandle(Gtk::Widget& row) {
  Gtk::Widget* handle = model_.dragHandle(row);
  if (!handle) return;
  handle->drag_source_set(rowTargets(), Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
  handle->signal_drag_begin().connect(
      [this, &row](const Glib::RefPtr<Gdk::DragContext>& context) { onDragBegin(row, context); });
  handle->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) { endDrag(); });
  handle->signal_drag_failed().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, Gtk::DragResult) {
        endDrag();
        return false;
      },
      false);
  // The handle's own data: the drop reads the row from dragFrom_.
  handle->signal_drag_data_get().connect(
      [](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
        data.set(kRowTarget, 8, reinterpret_cast<const guint8*>("row"), 3);
      });
}

void ReorderableList::onDragBegin(Gtk::Widget& row, const Glib::RefPtr<Gdk::DragContext>& context) {
  auto it = rowIndex_.find(&row);
  dragFrom_ = it == rowIndex_.end() ? -1 : it->second;
  // The row itself follows the pointer.
  const int w = row.get_allocated_width();
  const int h = row.get_allocated_height();
  if (w > 0 && h > 0) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(row.gobj(), cr->cobj());
    int px = 0, py = 0;
    get_pointer(px, py);
    int rx = 0, ry = 0;
    row.translate_coordinates(*this, 0, 0, rx, ry);
    surface->set_device_offset(-(px - rx), -(py - ry));
    context->set_icon(surface);
  }
}

void ReorderableList::endDrag() {
  dragFrom_ = -1;
  showMark(-1);
  scrollSpeed_ = 0;
  scrollTimer_.disconnect();
}

int ReorderableList::gapAt(int y) const {
  const int count = model_.rowCount();
  if (count == 0) return 0;
  const double contentY = y + list_->offset();
  const LazyList::Range visible = list_->visibleRange();
  if (visible.empty()) return 0;
  for (int i = visible.first; i <= visible.last; ++i) {
    Gtk::Widget* row = list_->rowWidget(i);
    if (!row) continue;
    const Gtk::Allocation a = row->get_allocation();
    if (contentY < a.get_y() + a.get_height() / 2.0) return i;
  }
  return std::min(count, visible.last + 1);
}

void ReorderableList::showMark(int gap) {
  markGap_ = gap;
  if (gap < 0) {
    mark_->hide();
    return;
  }
  const int count = model_.rowCount();
  double edge = 0;
  if (Gtk::Widget* row = list_->rowWidget(std::min(gap, count - 1))) {
    const Gtk::Allocation a = row->get_allocation();
    edge = gap < count ? a.get_y() : a.get_y() + a.get_height();
  }
  const int top = static_cast<int>(std::lround(edge - list_->offset())) - kDropMarkHeight / 2;
  mark_->set_margin_top(std::clamp(top, 0, std::max(0, get_allocated_height() - kDropMarkHeight)));
  mark_->show();
}

bool ReorderableList::onDragMotion(const Glib::RefPtr<Gdk::DragContext>& context, int, int y,
                                   guint time) {
  if (dragFrom_ < 0) return false;
  context->drag_status(Gdk::ACTION_MOVE, time);
  showMark(gapAt(y));
  updateAutoScroll(y);
  return true;
}

bool ReorderableList::onDragDrop(const Glib::RefPtr<Gdk::DragContext>& context, int, int y,
                                 guint time) {
  if (dragFrom_ < 0) return false;
  const int from = dragFrom_;
  const int to = indexAfterRemoval(from, gapAt(y));
  context->drag_finish(true, false, time);
  endDrag();
  if (to != from && onReorder) onReorder(from, to);
  return true;
}

void ReorderableList::updateAutoScroll(int y) {
  const int height = list_->get_allocated_height();
  double speed = 0;
  if (y < kAutoScrollEdge) {
    speed = -kAutoScrollMaxStep * (kAutoScrollEdge - y) / kAutoScrollEdge;
  } else if (y > height - kAutoScrollEdge) {
    speed = kAutoScrollMaxStep * (y - (height - kAutoScrollEdge)) / kAutoScrollEdge;
  }
  lastY_ = y;
  scrollSpeed_ = speed;
  if (speed != 0 && !scrollTimer_.connected()) {
    scrollTimer_ = Glib::signal_timeout().connect(
        sigc::mem_fun(*this, &ReorderableList::autoScrollStep), kAutoScrollIntervalMs);
  }
}

bool ReorderableList::autoScrollStep() {
  if (scrollSpeed_ == 0 || dragFrom_ < 0) return false;
  list_->scrollToOffset(list_->offset() + scrollSpeed_);
  if (markGap_ >= 0) showMark(gapAt(lastY_));
  return true;
}

}  // namespace ui
