#include "ui/lists/lazy_list.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <cmath>

#include "ui/lists/anchored_list.h"
#include "ui/lists/lazy_list_heights.h"

namespace ui {

namespace {
// Within this distance of the newest end a bottom-up list counts as being at the bottom.
constexpr double kAtNewest = 0.5;
// After standBy(), within this distance the next change still shows the newest row.
constexpr double kStandByNewest = 5.0;
// Layout rounds: binding rows changes heights, which can move the range once more.
constexpr int kLayoutRounds = 4;
// A top-down list's rows' window (see layout()): at least kMinRowsWindow px tall, twice the
// rows' height when they need more (by at most kMaxRowsSlack px more), and smaller again
// once the rows fill less than a kRowsWindowShrink-th of it.
constexpr unsigned kMinRowsWindow = 1u << 20;
constexpr unsigned kMaxRowsSlack = 1u << 20;
constexpr unsigned kRowsWindowShrink = 4;
}  // namespace

std::optional<int> LazyListModel::indexOfKey(const std::string& key) const {
  if (key.empty()) return std::nullopt;
  const int n = rowCount();
  for (int i = 0; i < n; ++i) {
    if (rowKey(i) == key) return i;
  }
  return std::nullopt;
}

LazyList::LazyList(LazyListModel& model) : LazyList(model, Options{}) {}

LazyList::LazyList(LazyListModel& model, Options options)
    : model_(model),
      options_(options),
      heights_(std::make_unique<LazyListHeights>(options.estimatedRowHeight)) {
  options_.margin = std::max(0.0, options_.margin);
  heights_->reset(model_.rowCount());
  if (options_.direction == Direction::bottomUp) anchor_.kind = Anchor::Kind::pinned;
  adjustmentSet_ = property_vadjustment().signal_changed().connect([this] { connectAdjustment(); });
  connectAdjustment();
}

LazyList::~LazyList() {
  widenMargin_.disconnect();
  valueChanged_.disconnect();
  adjustmentSet_.disconnect();
  physics_.reset();
}

struct LazyList::KeptHeights {
  LazyListHeights heights;
  int width;
};

std::shared_ptr<const LazyList::KeptHeights> LazyList::keepHeights() const {
  return std::make_shared<const KeptHeights>(KeptHeights{*heights_, width_});
}

// ---- model changes ----

void LazyList::reset() { reset(nullptr); }

void LazyList::reset(std::shared_ptr<const KeptHeights> kept) {
  for (const Slot& slot : bound_) release(slot);
  bound_.clear();
  narrowMargin_ = options_.resetMargin >= 0.0;
  if (kept && kept->width == width_ && kept->heights.count() == model_.rowCount()) {
    *heights_ = kept->heights;
  } else {
    heights_->reset(model_.rowCount());
  }
  const bool byKey = standingBy_ && anchor_.kind == Anchor::Kind::row && !standByKey_.empty();
  if (byKey) {
    if (auto index = model_.indexOfKey(standByKey_)) {
      anchor_.index = *index;
    } else {
      anchor_ = Anchor{Anchor::Kind::offset, 0, start_, std::nullopt};
    }
  } else if (anchor_.kind != Anchor::Kind::pinned) {
    // The indices mean other items now: keep the scroll offset instead.
    anchor_ = Anchor{Anchor::Kind::offset, 0, start_, std::nullopt};
  }
  noteChange();
}

void LazyList::inserted(int at, int count) {
  if (count <= 0 || at < 0 || at > heights_->count()) return;
  // Top down, rows that begin below the screen change nothing on it (the rows there keep
  // their places): they are laid out at once, without asking GTK for an allocation, which
  // would repaint the whole list. The scroll bar asks for its own repaint. (Bottom up, the
  // rows' window moves, which repaints it anyway.)
  const bool offScreen = options_.direction == Direction::topDown && get_mapped() &&
                         !narrowMargin_ && heights_->count() > 0 &&
                         heights_->start(at) >= start_ + pageSize();
  heights_->insert(at, count);
  for (Slot& slot : bound_) {
    if (slot.index >= at) slot.index += count;
  }
  if (anchor_.kind == Anchor::Kind::row && anchor_.index >= at) anchor_.index += count;
  if (offScreen) {
    if (standingBy_) changedSinceStandBy_ = true;
    layout();
    return;
  }
  noteChange();
}

void LazyList::removed(int at, int count) {
  if (at < 0 || at >= heights_->count()) return;
  count = std::min(count, heights_->count() - at);
  if (count <= 0) return;
  heights_->erase(at, count);
  std::vector<Slot> kept;
  for (Slot slot : bound_) {
    if (slot.index >= at && slot.index < at + count) {
      release(slot);
      continue;
    }
    if (slot.index >= at + count) slot.index -= count;
    kept.push_back(slot);
  }
  bound_ = std::move(kept);
  if (anchor_.kind == Anchor::Kind::row && anchor_.index >= at) {
    // A removed anchor hands over to the row now in its place.
    anchor_.index = anchor_.index >= at + count ? anchor_.index - count : at;
  }
  noteChange();
}

void LazyList::changed(int at, int count) {
  const int end = std::min(heights_->count(), at + std::max(0, count));
  at = std::max(0, at);
  if (at >= end) return;
  std::vector<Slot> kept;
  for (Slot slot : bound_) {
    if (slot.index >= at && slot.index < end) {
      if (model_.rowKind(slot.index) != slot.kind) {
        release(slot);  // bound again by the next layout, with a row of the new kind
        continue;
      }
      model_.bindRow(*slot.widget, slot.index);
    }
    kept.push_back(slot);
  }
  bound_ = std::move(kept);
  noteChange();
}

void LazyList::moved(int from, int to) {
  const int n = heights_->count();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  heights_->move(from, to);
  std::vector<Slot> kept;
  for (Slot slot : bound_) {
    if (slot.index == from) {
      release(slot);
      continue;
    }
    if (slot.index > from) --slot.index;
    if (slot.index >= to) ++slot.index;
    kept.push_back(slot);
  }
  bound_ = std::move(kept);
  if (anchor_.kind == Anchor::Kind::row) {
    int index = anchor_.index;
    if (index > from) --index;  // the moved row itself hands over to its successor
    if (index >= to) ++index;
    anchor_.index = index;
  }
  noteChange();
}

void LazyList::noteChange() {
  if (standingBy_) changedSinceStandBy_ = true;
  queue_allocate();
}

// ---- scrolling ----

void LazyList::jumpToIndex(int index, double alignment) {
  if (heights_->count() == 0) return;
  anchor_ = Anchor{Anchor::Kind::row, std::clamp(index, 0, heights_->count() - 1), 0.0,
                   std::clamp(alignment, 0.0, 1.0)};
  queue_allocate();
}

void LazyList::scrollToOffset(double offset) {
  anchor_ = anchorAt(std::clamp(offset, 0.0, maxStart()));
  queue_allocate();
}

void LazyList::standBy() {
  standingBy_ = true;
  changedSinceStandBy_ = false;
  captureAnchor(start_);
}

double LazyList::offset() const { return start_; }

double LazyList::maxExtent() const { return maxStart(); }

Gtk::Widget* LazyList::rowWidget(int index) const {
  auto it = std::lower_bound(bound_.begin(), bound_.end(), index,
                             [](const Slot& s, int i) { return s.index < i; });
  return it != bound_.end() && it->index == index ? it->widget : nullptr;
}

double LazyList::pageSize() const { return std::max(0, get_allocated_height()); }

double LazyList::maxStart() const { return std::max(0.0, heights_->total() - pageSize()); }

double LazyList::layoutHeight() const {
  const double total = heights_->total();
  return options_.direction == Direction::bottomUp ? std::max(total, pageSize()) : total;
}

double LazyList::targetStart() const {
  const int n = heights_->count();
  switch (anchor_.kind) {
    case Anchor::Kind::pinned:
      return 0.0;
    case Anchor::Kind::offset:
      return std::clamp(anchor_.delta, 0.0, maxStart());
    case Anchor::Kind::row:
      break;
  }
  if (n == 0) return 0.0;
  const int index = std::clamp(anchor_.index, 0, n - 1);
  double delta = anchor_.delta;
  if (anchor_.alignment) delta = *anchor_.alignment * (pageSize() - heights_->height(index));
  return std::clamp(heights_->start(index) - delta, 0.0, maxStart());
}

LazyList::Anchor LazyList::anchorAt(double start) const {
  if (options_.direction == Direction::bottomUp &&
      start <= (standingBy_ ? kStandByNewest : kAtNewest)) {
    return Anchor{Anchor::Kind::pinned, 0, 0.0, std::nullopt};
  }
  const int index = heights_->indexAt(start);
  if (index < 0) return Anchor{Anchor::Kind::offset, 0, start, std::nullopt};
  return Anchor{Anchor::Kind::row, index, heights_->start(index) - start, std::nullopt};
}

void LazyList::captureAnchor(double start) {
  anchor_ = anchorAt(start);
  if (standingBy_) {
    standByKey_ = anchor_.kind == Anchor::Kind::row ? model_.rowKey(anchor_.index) : "";
  }
}

double LazyList::startFromAdjustment() const {
  auto adj = const_cast<LazyList*>(this)->get_vadjustment();
  if (!adj) return 0.0;
  if (options_.direction == Direction::topDown) return adj->get_value();
  return std::max(0.0, adj->get_upper() - adj->get_page_size() - adj->get_value());
}

void LazyList::onValueChanged() {
  if (applying_) return;
  start_ = startFromAdjustment();
  captureAnchor(start_);
  // Rows bound here are measured at once; the layout they ask for places them.
  bindRange(start_);
  updateVisible();
}

void LazyList::connectAdjustment() {
  valueChanged_.disconnect();
  if (auto adj = get_vadjustment()) {
    valueChanged_ = adj->signal_value_changed().connect([this] { onValueChanged(); });
  }
}

// ---- layout ----

void LazyList::on_size_allocate(Gtk::Allocation& allocation) {
  const Gtk::Allocation before = get_allocation();
  set_allocation(allocation);
  // Moving or resizing the window repaints the whole list, even to where it already is.
  const bool moved = before.get_x() != allocation.get_x() || before.get_y() != allocation.get_y() ||
                     before.get_width() != allocation.get_width() ||
                     before.get_height() != allocation.get_height();
  if (get_realized() && moved) {
    get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                              allocation.get_height());
  }
  width_ = allocation.get_width();
  ensurePhysics();
  layout();
}

void LazyList::layout() {
  for (int round = 0; round < kLayoutRounds; ++round) {
    const bool boundChanged = bindRange(targetStart());
    const bool heightsChanged = remeasure();
    if (!boundChanged && !heightsChanged) break;
  }
  double start = targetStart();
  auto adj = get_vadjustment();
  if (options_.direction == Direction::bottomUp && adj) {
    // Corrections recorded by collapsible sections for this list since its last layout.
    start = AnchoredListPhysics::adjustedOffset(adj->gobj(), start, maxStart());
  }
  const double height = layoutHeight();
  applying_ = true;
  const auto rowsHeight = static_cast<guint>(std::ceil(height));
  const auto width = static_cast<guint>(std::max(0, width_));
  if (options_.direction == Direction::bottomUp) {
    set_size(width, rowsHeight);
  } else {
    // Resizing the rows' window repaints all of the list on screen: a top-down list that
    // grows a page at a time below the screen keeps a window taller than its rows, which
    // grows in steps. The scroll range is the rows' own height all the same.
    guint windowWidth = 0, windowHeight = 0;
    get_size(windowWidth, windowHeight);
    const guint fitting =
        std::max(kMinRowsWindow, rowsHeight + std::min(rowsHeight, kMaxRowsSlack));
    if (width != windowWidth || rowsHeight > windowHeight ||
        (rowsHeight < windowHeight / kRowsWindowShrink && fitting < windowHeight)) {
      set_size(width, fitting);
    }
  }
  if (adj) {
    adj->set_upper(std::max(height, pageSize()));
    adj->set_value(options_.direction == Direction::topDown ? start : height - pageSize() - start);
  }
  applying_ = false;
  start_ = start;
  if (standingBy_ && changedSinceStandBy_) {
    standingBy_ = false;
    changedSinceStandBy_ = false;
    standByKey_.clear();
  }
  captureAnchor(start_);
  placeRows(height);
  updateVisible();
  if (narrowMargin_ && !widenMargin_.connected()) {
    // After the frame: the idle source runs below GTK's redraw priority.
    widenMargin_ = Glib::signal_idle().connect([this] {
      narrowMargin_ = false;
      queue_allocate();
      return false;
    });
  }
  if (options_.requestRowsHeight && (heights_->total() > pageSize()) != rowsOverflow_) {
    // The scroll bar's question changed its answer: ask it again.
    rowsOverflow_ = !rowsOverflow_;
    queue_resize();
  }
}

void LazyList::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (!options_.requestRowsHeight) {
    Gtk::Layout::get_preferred_height_vfunc(minimum, natural);
    return;
  }
  minimum = natural = static_cast<int>(std::ceil(heights_->total()));
}

void LazyList::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  if (!options_.requestRowsHeight) {
    Gtk::Layout::get_preferred_height_for_width_vfunc(width, minimum, natural);
    return;
  }
  get_preferred_height_vfunc(minimum, natural);
}

bool LazyList::bindRange(double start) {
  const int n = heights_->count();
  bool changed = false;
  int lo = 0, hi = -1;
  double limit = 0.0;
  if (n > 0 && get_allocated_height() > 1) {
    const double margin = (narrowMargin_ ? options_.resetMargin : options_.margin) * pageSize();
    lo = heights_->indexAt(start - margin);
    hi = n - 1;
    limit = start + pageSize() + margin;
  }
  std::vector<Slot> next;
  next.reserve(bound_.size() + 1);
  auto it = bound_.begin();
  // Rows leaving at the near end are the ones the new rows at the far end take: they stay
  // shown meanwhile, so a scrolled frame does not unmap and map every row it rebinds.
  for (; it != bound_.end() && it->index < lo; ++it) {
    release(*it, false);
    changed = true;
  }
  // The far end is found as rows are bound: each bind measures its row, so a burst of new
  // rows stops where their real heights fill the range, not where the estimates would.
  for (int i = lo; i <= hi && (i == lo || heights_->start(i) <= limit); ++i) {
    if (it != bound_.end() && it->index == i) {
      next.push_back(*it++);
      continue;
    }
    next.push_back(bind(i));
    changed = true;
  }
  for (; it != bound_.end(); ++it) {
    release(*it);
    changed = true;
  }
  bound_ = std::move(next);
  for (Gtk::Widget* row : parked_) row->hide();  // left over: nothing took them
  parked_.clear();
  return changed;
}

bool LazyList::remeasure() {
  bool changed = false;
  for (const Slot& slot : bound_) {
    changed |= heights_->setMeasured(slot.index, measure(*slot.widget));
  }
  return changed;
}

LazyList::Slot LazyList::bind(int index) {
  const int kind = std::max(0, model_.rowKind(index));
  Gtk::Widget* row = takeRow(kind);
  model_.bindRow(*row, index);
  row->show();
  heights_->setMeasured(index, measure(*row));
  return Slot{index, kind, row};
}

Gtk::Widget* LazyList::takeRow(int kind) {
  if (static_cast<int>(pool_.size()) <= kind) pool_.resize(kind + 1);
  auto& pool = pool_[kind];
  if (!pool.empty()) {
    Gtk::Widget* row = pool.back();
    pool.pop_back();
    parked_.erase(std::remove(parked_.begin(), parked_.end(), row), parked_.end());
    return row;
  }
  Gtk::Widget* row = Gtk::manage(model_.createRow(kind));
  put(*row, 0, 0);
  return row;
}

void LazyList::release(const Slot& slot, bool hide) {
  model_.unbindRow(*slot.widget);
  if (hide) {
    slot.widget->hide();
  } else {
    parked_.push_back(slot.widget);
  }
  pool_[slot.kind].push_back(slot.widget);
}

int LazyList::measure(Gtk::Widget& row) const {
  int minWidth = 0, naturalWidth = 0;
  row.get_preferred_width(minWidth, naturalWidth);
  int minHeight = 0, naturalHeight = 0;
  row.get_preferred_height_for_width(std::max(width_, minWidth), minHeight, naturalHeight);
  return naturalHeight;
}

void LazyList::placeRows(double height) {
  const bool bottomUp = options_.direction == Direction::bottomUp;
  for (const Slot& slot : bound_) {
    int minWidth = 0, naturalWidth = 0;
    slot.widget->get_preferred_width(minWidth, naturalWidth);
    const int h = heights_->height(slot.index);
    const double start = heights_->start(slot.index);
    const int y = static_cast<int>(std::lround(bottomUp ? height - start - h : start));
    Gtk::Allocation allocation(0, y, std::max(width_, minWidth), h);
    slot.widget->size_allocate(allocation);
  }
}

void LazyList::updateVisible() {
  Range range;
  if (heights_->count() > 0) {
    const double end = std::min(start_ + pageSize(), heights_->total());
    range.first = heights_->indexAt(start_);
    range.last = std::max(range.first, heights_->indexAt(std::max(start_, end - kAtNewest)));
  }
  if (range == visible_) return;
  visible_ = range;
  visibleChanged_.emit(range);
}

void LazyList::on_parent_changed(Gtk::Widget* previous) {
  physics_.reset();
  Gtk::Layout::on_parent_changed(previous);
}

void LazyList::ensurePhysics() {
  if (options_.direction != Direction::bottomUp || physics_) return;
  auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(get_parent());
  if (scrolled && scrolled->get_child() == this) {
    physics_ = std::make_unique<AnchoredListPhysics>(*scrolled);
  }
}

}  // namespace ui
