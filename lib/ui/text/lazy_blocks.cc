/*
 * A container that builds its child widgets only when they come near the visible part of the
 * enclosing scrolled window. Each block has a slot with its widget and a height, measured once
 * built and estimated before that; the sum is the height it requests. Scrolling and a timer queue
 * an allocation, and on_size_allocate does the work: it finds the visible band, builds and
 * measures the blocks around it, places those and hides the distant ones. A change of height
 * queues a resize, so the request follows the measured values.
 */
#include "ui/text/lazy_blocks.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace ui {

namespace {
// Blocks are built and laid out this many viewport heights beyond each edge of the view.
constexpr double kKeptViewports = 1.0;
// Blocks this many viewport heights from the view are built without waiting their turn.
constexpr double kUrgentViewports = 0.25;
// The shortest pause before the next margin block is built.
constexpr long kMoreBuildDelayMs = 1;
// Layout rounds: built blocks change heights, which moves the blocks in view once more.
constexpr int kBuildRounds = 3;
}  // namespace

// Nothing is built here. Without a window of its own the container shares its parent's, so
// children are placed from the allocation's x and y; redraw on allocate is off because every
// scroll step causes an allocation.
LazyBlocks::LazyBlocks(size_t count, Build build, Estimate estimate)
    : buildFn_(std::move(build)), estimateFn_(std::move(estimate)), blocks_(count) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

LazyBlocks::~LazyBlocks() {
  // Both callbacks hold a raw `this`, so neither may fire after this point.
  valueChanged_.disconnect();
  more_.disconnect();
}

Gtk::Widget* LazyBlocks::blockWidget(size_t index) const {
  return index < blocks_.size() ? blocks_[index].widget : nullptr;
}

void LazyBlocks::buildAll() {
  bool any = false;
  // The `|=` does not short-circuit, so build() runs for every block even after one has returned
  // true.
  for (size_t i = 0; i < blocks_.size(); ++i) any |= build(i);
  if (any) queue_resize();
}

// Returns true if the slot changed. A slot is filled at most once: a block that gave no widget or
// was removed later is not built again.
bool LazyBlocks::build(size_t index) {
  Slot& slot = blocks_[index];
  if (slot.widget || slot.removed) return false;
  Gtk::Widget* w = buildFn_(index);
  if (!w) {
    slot.removed = true;  // nothing to show: counts as an empty block
    slot.height = 0;
    slot.measuredWidth = width_;
    return true;
  }
  Gtk::manage(w);
  slot.widget = w;
  ++built_;
  w->set_parent(*this);
  // Hidden from drawing until on_size_allocate has given it a place.
  w->set_child_visible(false);
  w->show_all();
  int minimum = 0, natural = 0;
  w->get_preferred_width(minimum, natural);
  // Widths only grow as blocks are built. A block wider than the view raises minWidth_, and
  // measuring and placing then both use that width.
  minWidth_ = std::max(minWidth_, minimum);
  naturalWidth_ = std::max(naturalWidth_, natural);
  built_signal_.emit(index, *w);
  return true;
}

bool LazyBlocks::measure(size_t index) {
  Slot& slot = blocks_[index];
  if (!slot.widget || slot.measuredWidth == width_) return false;
  int minimum = 0, natural = 0;
  // Asks for the height at the width the block will really get, which is never below minWidth_.
  // The result says whether the height moved, which tells the caller to lay out again.
  slot.widget->get_preferred_height_for_width(std::max(width_, minWidth_), minimum, natural);
  const bool changed = natural != slot.height;
  slot.height = natural;
  slot.measuredWidth = width_;
  return changed;
}

int LazyBlocks::heightOf(size_t index, int width) const {
  Slot& slot = blocks_[index];
  // A height measured at another width stays a better guess than an estimate.
  if (slot.height >= 0) return slot.height;
  // The estimate is kept per width, so repeated size requests at one width do not call estimateFn_
  // again. A negative estimate counts as 0.
  if (slot.estimateWidth != width) {
    slot.estimate = std::max(0, estimateFn_(index, width));
    slot.estimateWidth = width;
  }
  return slot.estimate;
}

double LazyBlocks::total(int width) const {
  double sum = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) sum += heightOf(i, width);
  return sum;
}

// The visible part in this widget's own coordinates. With the widget at y = -300 in a scroller 600
// high, the band is 300 to 900. Returns false, leaving both values alone, when there is no
// scrolled window.
bool LazyBlocks::visibleBand(double& top, double& bottom) const {
  if (!scroller_) return false;
  auto* self = const_cast<LazyBlocks*>(this);
  int x = 0, y = 0;
  const int viewport = scroller_->get_allocated_height();
  if (!self->translate_coordinates(*scroller_, 0, 0, x, y)) {
    top = 0;  // not placed yet: the start is the best guess
    bottom = viewport;
    return true;
  }
  top = -y;
  bottom = -y + viewport;
  return true;
}

void LazyBlocks::scheduleMore() {
  // One timer at a time is enough, since each allocation schedules the next while blocks remain.
  if (more_.connected()) return;
  // Rounded up so the timer does not fire before the block is due: 2.3 ms becomes 3. A time
  // already past gives a negative wait, which the minimum delay replaces.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextMarginBuild_ -
                                                                 std::chrono::steady_clock::now());
  more_ = Glib::signal_timeout().connect(
      [this] {
        queue_allocate();
        return false;
      },
      static_cast<unsigned>(std::max<long>(kMoreBuildDelayMs, wait.count())));
}

void LazyBlocks::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const int width = allocation.get_width();
  width_ = width;
  // Without a scrolled window the band has no end and the page is 0, so every block is in view and
  // gets built.
  double top = 0, bottom = std::numeric_limits<double>::infinity();
  const bool scrolled = visibleBand(top, bottom);
  const double page = scrolled ? bottom - top : 0.0;
  // For a view of 300 to 900 the page is 600: blocks from -300 to 1500 are kept, and those from
  // 150 to 1050 are built without waiting.
  const double keepTop = top - kKeptViewports * page;
  const double keepBottom = bottom + kKeptViewports * page;
  const size_t n = blocks_.size();
  // Block i runs from starts_[i] to starts_[i + 1]. The extra entry is the end of the last block,
  // and it keeps starts_[0] valid for an empty list.
  starts_.resize(n + 1);
  const auto layOutStarts = [&] {
    starts_[0] = 0;
    for (size_t i = 0; i < n; ++i) starts_[i + 1] = starts_[i] + heightOf(i, width);
  };
  bool pending = false;
  bool changed = false;
  for (int round = 0; round < kBuildRounds; ++round) {
    layOutStarts();
    bool roundChanged = false;
    // The last block that starts at or above keepTop: with starts 0, 100, 250 and keepTop 120,
    // upper_bound gives index 2, so the loop begins at 1. A keepTop above the first block gives
    // -1, raised to 0.
    size_t i = static_cast<size_t>(std::max<std::ptrdiff_t>(
        0, std::upper_bound(starts_.begin(), starts_.end(), keepTop) - starts_.begin() - 1));
    for (; i < n && starts_[i] <= keepBottom; ++i) {
      const bool inView = !scrolled || (starts_[i + 1] >= top && starts_[i] <= bottom);
      // Close to the view a block cannot wait for its turn.
      const bool near = inView || (starts_[i + 1] >= top - kUrgentViewports * page &&
                                   starts_[i] <= bottom + kUrgentViewports * page);
      if (!blocks_[i].widget && !blocks_[i].removed) {
        // Blocks in or next to the view are built now; the others in the margins one at a
        // time, each after a pause as long as the last one took, so frames go on between.
        const auto now = std::chrono::steady_clock::now();
        if (near || now >= nextMarginBuild_) {
          roundChanged |= build(i);
          if (!near) {
            const auto end = std::chrono::steady_clock::now();
            // A block that took 8 ms to build is followed by at least 8 ms without another margin
            // build.
            nextMarginBuild_ = end + (end - now);
          }
        } else {
          pending = true;
        }
      }
      roundChanged |= measure(i);
    }
    if (!roundChanged) break;
    changed = true;
  }
  // The last round may have changed heights after its starts were computed, and the placing below
  // needs matching positions.
  if (changed) layOutStarts();
  // Goes over all blocks, not just the band, so that those scrolled out of it are hidden.
  for (size_t i = 0; i < n; ++i) {
    Gtk::Widget* w = blocks_[i].widget;
    if (!w) continue;
    const bool kept = starts_[i + 1] >= keepTop && starts_[i] <= keepBottom;
    if (!kept) {
      // Far from view: not laid out or drawn until it comes back.
      if (w->get_child_visible()) w->set_child_visible(false);
      continue;
    }
    // The final layout can move a built block into the band that has no height for this width yet.
    measure(i);
    if (!w->get_child_visible()) w->set_child_visible(true);
    Gtk::Allocation a(allocation.get_x(), allocation.get_y() + static_cast<int>(starts_[i]),
                      std::max(width, minWidth_), blocks_[i].height);
    w->size_allocate(a);
  }
  // The total height differs from what was requested, so the scroll range must be worked out
  // again. Only done on a change, or each allocation would cause another.
  if (changed) queue_resize();
  if (pending) scheduleMore();
}

void LazyBlocks::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may destroy the child it is given, which comes back through on_remove and alters
  // the slots, so the widgets are listed first.
  std::vector<Gtk::Widget*> children;
  children.reserve(built_);
  for (const Slot& s : blocks_) {
    if (s.widget) children.push_back(s.widget);
  }
  for (Gtk::Widget* w : children) callback(w->gobj(), data);
}

void LazyBlocks::on_remove(Gtk::Widget* child) {
  for (Slot& s : blocks_) {
    if (s.widget != child) continue;
    // Read before unparent(), which may drop the last reference to the child.
    const bool visible = child->get_visible();
    child->unparent();
    s.widget = nullptr;
    s.removed = true;
    --built_;
    if (visible) queue_resize();
    return;
  }
}

GType LazyBlocks::child_type_vfunc() const { return Gtk::Widget::get_type(); }

Gtk::SizeRequestMode LazyBlocks::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void LazyBlocks::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // Known only from the blocks built so far, so the request can grow while scrolling.
  minimum = minWidth_;
  natural = std::max(minWidth_, naturalWidth_);
}

void LazyBlocks::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Mixes measured heights with estimates, so the scroll range is approximate until the blocks
  // have been built.
  minimum = natural = static_cast<int>(total(width));
}

void LazyBlocks::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // With no width given, the last allocated width or the natural width is used, whichever is
  // larger.
  get_preferred_height_for_width_vfunc(std::max(width_, naturalWidth_), minimum, natural);
}

void LazyBlocks::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void LazyBlocks::on_hierarchy_changed(Gtk::Widget* previousTop) {
  Gtk::Container::on_hierarchy_changed(previousTop);
  Gtk::ScrolledWindow* found = nullptr;
  for (Gtk::Widget* p = get_parent(); p && !found; p = p->get_parent()) {
    found = dynamic_cast<Gtk::ScrolledWindow*>(p);
  }
  // Still under the same scrolled window: its connection stays valid.
  if (found == scroller_) return;
  valueChanged_.disconnect();
  scroller_ = found;
  if (scroller_) {
    valueChanged_ =
        scroller_->get_vadjustment()->signal_value_changed().connect([this] { queue_allocate(); });
  }
  queue_resize();
}

}  // namespace ui
