#include "ui/common/shine_effect.h"

#include <algorithm>
#include <cmath>

#include "ui/theme/palette.h"

namespace ui {

namespace {
constexpr Argb kBandColor = 0xFFFFFFFF;
}

ShineEffect::ShineEffect() : started_(core::clock().now()) {
  get_style_context()->add_class("shine-effect");
  set_can_focus(false);
}

double ShineEffect::phaseMillis() const {
  const double period = static_cast<double>((kShineSweep + kShinePause).count());
  const double elapsed =
      std::chrono::duration<double, std::milli>(core::clock().now() - started_).count();
  return std::fmod(std::max(0.0, elapsed), period);
}

bool ShineEffect::sweeping() const {
  return phaseMillis() < static_cast<double>(kShineSweep.count());
}

double ShineEffect::value() const {
  const double sweep = static_cast<double>(kShineSweep.count());
  const double phase = phaseMillis();
  if (phase >= sweep) return kShineTo;
  return kShineFrom + (kShineTo - kShineFrom) * phase / sweep;
}

void ShineEffect::resume() {
  if (!running_) return;
  if (sweeping()) {
    ticker_.ensure([this] { return running_ && sweeping(); },
                   [this] {
                     if (running_ && !sweeping() && !nextSweep_.pending()) resume();
                   });
    return;
  }
  // Wait out the pause without frames.
  const double period = static_cast<double>((kShineSweep + kShinePause).count());
  const auto wait = std::chrono::duration_cast<core::Clock::duration>(
      std::chrono::duration<double, std::milli>(period - phaseMillis()));
  nextSweep_ = core::clock().schedule(wait, [this] { resume(); });
}

bool ShineEffect::visibleAt(double v) { return v - kShineHalfBand < 1 && v + kShineHalfBand > 0; }

void ShineEffect::on_map() {
  Gtk::DrawingArea::on_map();
  running_ = true;
  resume();
}

void ShineEffect::on_unmap() {
  running_ = false;
  ticker_.stop();
  nextSweep_.cancel();
  Gtk::DrawingArea::on_unmap();
}

bool ShineEffect::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double v = value();
  if (!visibleAt(v)) return false;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (w <= 0 || h <= 0) return false;
  cairo_t* c = cr->cobj();
  cairo_pattern_t* band = cairo_pattern_create_linear(0, h, w, 0);
  const double r = ((kBandColor >> 16) & 0xFF) / 255.0;
  const double g = ((kBandColor >> 8) & 0xFF) / 255.0;
  const double b = (kBandColor & 0xFF) / 255.0;
  cairo_pattern_add_color_stop_rgba(band, std::clamp(v - kShineHalfBand, 0.0, 1.0), r, g, b, 0);
  cairo_pattern_add_color_stop_rgba(band, std::clamp(v, 0.0, 1.0), r, g, b, 1);
  cairo_pattern_add_color_stop_rgba(band, std::clamp(v + kShineHalfBand, 0.0, 1.0), r, g, b, 0);
  cairo_pattern_set_extend(band, CAIRO_EXTEND_PAD);
  cairo_rectangle(c, 0, 0, w, h);
  cairo_clip(c);
  if (mask_) {
    cairo_push_group(c);
    mask_(c);
    cairo_pattern_t* shape = cairo_pop_group(c);
    cairo_set_source(c, band);
    cairo_mask(c, shape);
    cairo_pattern_destroy(shape);
  } else {
    cairo_set_source(c, band);
    cairo_paint(c);
  }
  cairo_pattern_destroy(band);
  return false;
}

}  // namespace ui
