#include "ui/images/small_animations.h"

#include <algorithm>
#include <cmath>

#include "ui/common/draw.h"
#include "ui/images/app_lifecycle.h"

namespace ui {

namespace {

constexpr int kIndicatorSize = 14;
constexpr double kIndicatorRadius = 2;
constexpr double kIndicatorPadding = 2;
constexpr double kBarWidth = 1.8;
constexpr Argb kIndicatorRed = 0xFFF44336;
constexpr double kIndicatorMax = 10;
constexpr double kShimmerFrom = -0.2;
constexpr double kShimmerTo = 1.2;
constexpr double kShimmerHalfBand = 0.1;

}  // namespace

PlayingIndicator::PlayingIndicator() {
  set_size_request(kIndicatorSize, kIndicatorSize);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  foreground_ = isForeground(appLifecycle().get());
  lifecycle_ = appLifecycle().listen([this](AppLifecycleState s) {
    const bool fg = isForeground(s);
    if (fg == foreground_) return;
    foreground_ = fg;
    setRunning(fg);
  });
  setRunning(foreground_);
}

void PlayingIndicator::on_map() {
  Gtk::DrawingArea::on_map();
  if (running_) ticker_.ensure([this] { return running_; });
}

void PlayingIndicator::setRunning(bool run) {
  if (run == running_) return;
  if (run) {
    // Continue from the frozen value, going up.
    started_ = core::clock().now() - std::chrono::duration_cast<core::Clock::duration>(
                                         std::chrono::duration<double, std::milli>(
                                             frozen_ / kIndicatorMax * kPlayingPeriod.count()));
    running_ = true;
    ticker_.ensure([this] { return running_; });
  } else {
    frozen_ = value();
    running_ = false;
    queue_draw();
  }
}

double PlayingIndicator::value() const {
  if (!running_) return frozen_;
  const double period = static_cast<double>(kPlayingPeriod.count());
  const double elapsed =
      std::chrono::duration<double, std::milli>(core::clock().now() - started_).count();
  const double phase = std::fmod(std::max(0.0, elapsed), 2 * period) / period;  // 0..2
  return (phase <= 1 ? phase : 2 - phase) * kIndicatorMax;
}

void PlayingIndicator::barHeights(double a, double heights[3]) {
  heights[0] = a;
  heights[1] = (a + 6) / 2;
  heights[2] = std::abs(8 - a);
}

bool PlayingIndicator::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double x0 = (w - kIndicatorSize) / 2;
  const double y0 = (h - kIndicatorSize) / 2;
  setSourceArgb(c, kIndicatorRed);
  roundedRectanglePath(c, x0, y0, kIndicatorSize, kIndicatorSize, kIndicatorRadius);
  cairo_fill(c);
  double heights[3];
  barHeights(value(), heights);
  const double gap = (kIndicatorSize - 3 * kBarWidth) / 4;
  const double bottom = y0 + kIndicatorSize - kIndicatorPadding;
  const double maxHeight = kIndicatorSize - 2 * kIndicatorPadding;
  cairo_set_source_rgb(c, 1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    const double bar = std::clamp(heights[i], 0.0, maxHeight);
    cairo_rectangle(c, x0 + gap + i * (kBarWidth + gap), bottom - bar, kBarWidth, bar);
  }
  cairo_fill(c);
  return true;
}

ShimmerSweep::ShimmerSweep() {
  set_hexpand(true);
  set_vexpand(true);
  restart();
}

void ShimmerSweep::restart() {
  sweep_.start();
  ticker_.ensure([this] { return sweep_.running(); });
}

double ShimmerSweep::value() const {
  return kShimmerFrom + (kShimmerTo - kShimmerFrom) * sweep_.value();
}

bool ShimmerSweep::visibleAt(double v) {
  return !(v - kShimmerHalfBand >= 1 || v + kShimmerHalfBand <= 0);
}

bool ShimmerSweep::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double v = value();
  if (!visibleAt(v)) return true;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cairo_t* c = cr->cobj();
  cairo_pattern_t* band = cairo_pattern_create_linear(0, h, w, 0);
  auto stop = [&](double at, double alpha) {
    cairo_pattern_add_color_stop_rgba(band, std::clamp(at, 0.0, 1.0), 1, 1, 1, alpha);
  };
  stop(v - kShimmerHalfBand, 0);
  stop(v, 1);
  stop(v + kShimmerHalfBand, 0);
  cairo_pattern_set_extend(band, CAIRO_EXTEND_PAD);
  cairo_set_source(c, band);
  cairo_paint(c);
  cairo_pattern_destroy(band);
  return true;
}

}  // namespace ui
