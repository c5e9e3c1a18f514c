/*
 * Draws a pale full circle, an accent arc over it for the current value and the per cent as text
 * in the middle; setValue stores the value and queues the redraw that on_draw answers.
 */
#include "features/files/views/progress_ring.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/theme/palette.h"

namespace files {

namespace {

constexpr double kRingLineWidth = 3.0;
constexpr int kRingFontSize = 8;

}  // namespace

// Rounds down, so 0.999 gives 99 and 100 waits for a full 1.0.
int wholePercent(double fraction) { return static_cast<int>(std::floor(fraction * 100)); }

ProgressRing::ProgressRing(int size) { set_size_request(size, size); }

void ProgressRing::setValue(double value) {
  value_ = value;
  set_tooltip_text(std::to_string(wholePercent(value)) + "%");
  queue_draw();
}

bool ProgressRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  // The stroke straddles its radius: at 32 px, r is 13 and the outer edge 14.5, inside the
  // widget's 16.
  const double r = std::min(w, h) / 2 - kRingLineWidth;
  const ui::AppPalette& p = ui::palette();
  auto argb = [&cr](ui::Argb c, double alpha) {
    cr->set_source_rgba(((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                        alpha);
  };
  cr->set_line_width(kRingLineWidth);
  argb(p.accent, 0.2);
  cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
  cr->stroke();
  argb(p.accent, 1.0);
  // Starts at twelve o'clock; the clamp keeps the arc within one turn.
  cr->arc(w / 2, h / 2, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::clamp(value_, 0.0, 1.0));
  cr->stroke();
  auto layout = create_pango_layout(std::to_string(wholePercent(value_)) + "%");
  Pango::FontDescription font;
  font.set_absolute_size(kRingFontSize * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0;
  int th = 0;
  layout->get_pixel_size(tw, th);
  argb(p.textSecondary, 1.0);
  cr->move_to((w - tw) / 2, (h - th) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

}  // namespace files
