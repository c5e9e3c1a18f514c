/*
 * Drives a bottom-up lazy list by offset or by row, with jumps applied at once and animations
 * stepped from the widget's tick callback. Each jump or new animation first cancels the running
 * one, so one animation owns the offset at a time. Moves of the vertical adjustment are gathered
 * into one idle callback that tells the listeners, and work queued for after the next frame runs
 * in a batch. Source ids and handler ids double as "already scheduled" flags, with 0 meaning none.
 * The controller must be owned by a shared_ptr, since both kinds of callback take a reference to
 * it while they run.
 */
#include "features/chat/views/chat_list_scroll.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <utility>

#include "ui/common/animation.h"
#include "ui/lists/lazy_list.h"

namespace chat {

namespace {

constexpr double kUsPerMs = 1000.0;

}  // namespace

LazyListScrollController::LazyListScrollController(ui::LazyList& list,
                                                   Gtk::ScrolledWindow& scroller,
                                                   std::function<int()> rowCount)
    : list_(&list), scroller_(&scroller), rowCount_(std::move(rowCount)) {
  valueChanged_ =
      scroller.get_vadjustment()->signal_value_changed().connect([this] { scheduleNotify(); });
  // Runs after the list's own allocation handler, so the flag falls only once the new layout is in
  // place.
  allocated_ = list.signal_size_allocate().connect(
      [this](Gtk::Allocation&) { changePending_ = false; }, true);
}

LazyListScrollController::~LazyListScrollController() { detach(); }

// The list pointer is cleared last because removing the tick callback needs it. Every id is
// zeroed, so the destructor can call this again after an explicit detach.
void LazyListScrollController::detach() {
  stopAnimation();
  valueChanged_.disconnect();
  allocated_.disconnect();
  if (notifyId_ != 0) g_source_remove(notifyId_);
  notifyId_ = 0;
  if (frameIdleId_ != 0) g_source_remove(frameIdleId_);
  frameIdleId_ = 0;
  if (afterPaintId_ != 0 && frameClock_) g_signal_handler_disconnect(frameClock_, afterPaintId_);
  if (frameClock_) g_object_unref(frameClock_);
  afterPaintId_ = 0;
  frameClock_ = nullptr;
  frameCallbacks_.clear();
  listeners_.clear();
  list_ = nullptr;
  scroller_ = nullptr;
}

void LazyListScrollController::addScrollListener(std::function<void()> listener) {
  listeners_.push_back(std::move(listener));
}

bool LazyListScrollController::hasPosition() const {
  // GTK gives a widget a 1 by 1 allocation before its first layout, so a height of 1 counts as no
  // position.
  return list_ && list_->get_realized() && list_->get_allocated_height() > 1;
}

double LazyListScrollController::offset() const { return list_ ? list_->offset() : 0.0; }

double LazyListScrollController::maxScrollExtent() const {
  return list_ ? list_->maxExtent() : 0.0;
}

void LazyListScrollController::jumpTo(double offset) {
  if (!list_) return;
  stopAnimation();
  list_->scrollToOffset(offset);
}

void LazyListScrollController::animateTo(double offset, std::chrono::milliseconds duration,
                                         ScrollCurve curve) {
  if (!list_) return;
  startAnimation(Animation{this->offset(), offset, duration, curve, -1, std::nullopt});
}

void LazyListScrollController::jumpToIndex(std::size_t index) {
  if (!list_) return;
  stopAnimation();
  list_->jumpToIndex(static_cast<int>(index));
}

void LazyListScrollController::animateToIndex(std::size_t index, std::chrono::milliseconds duration,
                                              ScrollCurve curve) {
  if (!list_) return;
  // The target offset is taken once, at the start; the index goes along so that the last tick
  // lands on the row even if the estimate was off.
  startAnimation(Animation{offset(), estimatedRowOffset(index), duration, curve, -1, index});
}

// Where row `index` starts: exact for a built row, else by its share of the rows (the
// animation then settles on the row itself).
double LazyListScrollController::estimatedRowOffset(std::size_t index) const {
  if (Gtk::Widget* row = list_->rowWidget(static_cast<int>(index))) {
    guint width = 0, height = 0;
    list_->get_size(width, height);
    const Gtk::Allocation a = row->get_allocation();
    // Widget y grows downwards while offsets grow upwards from the bottom: with a height of 1000,
    // a row at y 700 that is 100 high starts at offset 200.
    return std::clamp(static_cast<double>(height) - (a.get_y() + a.get_height()), 0.0,
                      list_->maxExtent());
  }
  const int rows = rowCount_ ? rowCount_() : 0;
  if (rows <= 1) return 0.0;
  // With 101 rows and an extent of 8000, row 25 gives 0.25 and so offset 2000. The early return
  // above keeps the divisor from being 0.
  const double share = static_cast<double>(index) / (rows - 1);
  return std::clamp(share, 0.0, 1.0) * list_->maxExtent();
}

void LazyListScrollController::startAnimation(Animation animation) {
  stopAnimation();
  // Without a realized list the end position is applied directly, and a zero duration never
  // reaches the division in tick().
  if (!list_->get_realized() || animation.duration.count() <= 0) {
    if (animation.index) {
      list_->jumpToIndex(static_cast<int>(*animation.index));
    } else {
      list_->scrollToOffset(animation.to);
    }
    return;
  }
  animation_ = animation;
  tickId_ = gtk_widget_add_tick_callback(
      GTK_WIDGET(list_->gobj()),
      [](GtkWidget*, GdkFrameClock* clock, gpointer self) -> gboolean {
        return static_cast<LazyListScrollController*>(self)->tick(
            gdk_frame_clock_get_frame_time(clock));
      },
      this, nullptr);
}

void LazyListScrollController::stopAnimation() {
  if (tickId_ != 0 && list_) gtk_widget_remove_tick_callback(GTK_WIDGET(list_->gobj()), tickId_);
  tickId_ = 0;
}

bool LazyListScrollController::tick(std::int64_t frameTimeUs) {
  // Time counts from the first frame, not from the request, so a late first frame does not skip
  // part of the motion. For 200 ms, a frame 50000 us after the first gives t = 0.25.
  if (animation_.startUs < 0) animation_.startUs = frameTimeUs;
  const double elapsed = (frameTimeUs - animation_.startUs) / kUsPerMs;
  const double t = std::clamp(elapsed / animation_.duration.count(), 0.0, 1.0);
  const ui::CubicCurve curve{animation_.curve.x1, animation_.curve.y1, animation_.curve.x2,
                             animation_.curve.y2};
  if (t < 1.0) {
    list_->scrollToOffset(animation_.from + (animation_.to - animation_.from) * curve.transform(t));
    return G_SOURCE_CONTINUE;
  }
  // Returning G_SOURCE_REMOVE drops the callback, so the id is cleared for stopAnimation() not to
  // remove it a second time.
  tickId_ = 0;
  if (animation_.index) {
    list_->jumpToIndex(static_cast<int>(*animation_.index));
  } else {
    list_->scrollToOffset(animation_.to);
  }
  return G_SOURCE_REMOVE;
}

void LazyListScrollController::afterNextFrame(std::function<void()> fn) {
  if (!list_) return;
  frameCallbacks_.push_back(std::move(fn));
  // One pending hook serves the whole batch; later calls only add to the queue.
  if (afterPaintId_ != 0 || frameIdleId_ != 0) return;
  GdkFrameClock* clock =
      list_->get_realized() ? gtk_widget_get_frame_clock(GTK_WIDGET(list_->gobj())) : nullptr;
  if (!clock) {
    // No frames without a window: the next turn of the loop stands in for one.
    frameIdleId_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer self) -> gboolean {
          static_cast<LazyListScrollController*>(self)->frameIdleId_ = 0;
          static_cast<LazyListScrollController*>(self)->runFrameCallbacks();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    return;
  }
  // The reference keeps the clock valid for the disconnect, even if the list is unrealized before
  // the paint.
  frameClock_ = g_object_ref(clock);
  afterPaintId_ = g_signal_connect_swapped(
      clock, "after-paint",
      G_CALLBACK(+[](LazyListScrollController* self) { self->runFrameCallbacks(); }), this);
  // Asks for a frame, as an idle window might not paint by itself.
  list_->queue_draw();
}

void LazyListScrollController::runFrameCallbacks() {
  if (afterPaintId_ != 0 && frameClock_) g_signal_handler_disconnect(frameClock_, afterPaintId_);
  if (frameClock_) g_object_unref(frameClock_);
  afterPaintId_ = 0;
  frameClock_ = nullptr;
  // The batch is moved out first, so a callback that calls afterNextFrame() queues for a following
  // frame instead of growing the vector being walked.
  auto callbacks = std::move(frameCallbacks_);
  frameCallbacks_.clear();
  // Keeps the controller alive if a callback drops its last other owner.
  auto self = shared_from_this();
  for (auto& fn : callbacks) fn();
}

void LazyListScrollController::standBy() {
  if (!list_ || changePending_) return;
  list_->standBy();
}

void LazyListScrollController::scheduleNotify() {
  if (notifyId_ != 0) return;
  notifyId_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<LazyListScrollController*>(data);
        self->notifyId_ = 0;
        // Listeners hear of moves of the offset only, as the list's own relayouts keep it.
        const double offset = self->offset();
        // Moves within one turn merge: 0 to 40 to 90 is told once, at 90, and a move away and back
        // is not told at all.
        if (!self->list_ || offset == self->notifiedOffset_) return G_SOURCE_REMOVE;
        self->notifiedOffset_ = offset;
        auto keep = self->shared_from_this();
        // A copy is walked, since a listener may add another or call detach(), which empties the
        // member.
        auto listeners = self->listeners_;
        for (auto& listener : listeners) listener();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace chat
