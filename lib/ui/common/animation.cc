#include "ui/common/animation.h"

#include <gtkmm/widget.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ui {

namespace {

double bezier(double a, double b, double t) {
  const double u = 1 - t;
  return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

}  // namespace

double CubicCurve::transform(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 0.0 || t == 1.0) return t;
  // Solve x(s) = t by bisection; the curves are monotone in x.
  double lo = 0, hi = 1, s = t;
  for (int i = 0; i < 40; ++i) {
    s = (lo + hi) / 2;
    if (bezier(x1, x2, s) < t) {
      lo = s;
    } else {
      hi = s;
    }
  }
  return bezier(y1, y2, s);
}

void Tween::start(double from, bool reverse) {
  from_ = std::clamp(from, 0.0, 1.0);
  reverse_ = reverse;
  started_ = core::clock().now();
  running_ = true;
}

void Tween::stop() {
  from_ = progress();
  running_ = false;
}

void Tween::jumpTo(double t) {
  from_ = std::clamp(t, 0.0, 1.0);
  running_ = false;
}

bool Tween::running() const {
  if (!running_) return false;
  const double p = progress();
  return reverse_ ? p > 0.0 : p < 1.0;
}

double Tween::progress() const {
  if (!running_) return from_;
  if (duration_.count() <= 0) return reverse_ ? 0.0 : 1.0;
  const double elapsed =
      std::chrono::duration<double, std::milli>(core::clock().now() - started_).count() /
      static_cast<double>(duration_.count());
  return std::clamp(reverse_ ? from_ - elapsed : from_ + elapsed, 0.0, 1.0);
}

FrameTicker::~FrameTicker() { stop(); }

void FrameTicker::ensure(std::function<bool()> running, std::function<void()> onFrame) {
  running_ = std::move(running);
  onFrame_ = std::move(onFrame);
  widget_.queue_draw();
  if (id_ != 0) return;
  id_ = gtk_widget_add_tick_callback(
      widget_.gobj(),
      [](GtkWidget* w, GdkFrameClock*, gpointer data) -> gboolean {
        auto* self = static_cast<FrameTicker*>(data);
        const bool more = self->running_ && self->running_();
        if (self->onFrame_) self->onFrame_();
        gtk_widget_queue_draw(w);
        if (!more) self->id_ = 0;
        return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void FrameTicker::stop() {
  // While gtkmm deletes a widget whose GTK object is finalising, gobj() is already null and
  // GTK frees the callback itself.
  if (id_ != 0 && widget_.gobj()) gtk_widget_remove_tick_callback(widget_.gobj(), id_);
  id_ = 0;
}

}  // namespace ui
