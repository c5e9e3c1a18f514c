#include "ui/common/draw.h"

#include <algorithm>
#include <cmath>

namespace ui {

Argb withOpacity(Argb c, double opacity) {
  const double a = alphaOf(c) * std::clamp(opacity, 0.0, 1.0);
  return (static_cast<Argb>(std::lround(a * 255.0)) << 24) | (c & 0x00FFFFFF);
}

Argb mixArgb(Argb from, Argb to, double t) {
  auto channel = [t](Argb a, Argb b, int shift) {
    const double va = (a >> shift) & 0xFF;
    const double vb = (b >> shift) & 0xFF;
    return static_cast<Argb>(va + (vb - va) * t + 0.5) << shift;
  };
  return channel(from, to, 24) | channel(from, to, 16) | channel(from, to, 8) |
         channel(from, to, 0);
}

void setSourceArgb(cairo_t* cr, Argb c, double opacity) {
  cairo_set_source_rgba(cr, redOf(c), greenOf(c), blueOf(c), alphaOf(c) * opacity);
}

void roundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double radius) {
  const double r = std::max(0.0, std::min(radius, std::min(w, h) / 2));
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void paintShadow(cairo_t* cr, double x, double y, double w, double h, double radius, Argb color,
                 double blur, double dy) {
  if (alphaOf(color) <= 0 || blur <= 0) return;
  const int steps = std::max(1, static_cast<int>(std::ceil(blur)));
  cairo_save(cr);
  for (int i = steps; i >= 1; --i) {
    const double grow = blur * i / steps;
    // Outer rings are fainter; together they add up to about the shadow's alpha.
    const double weight = (1.0 - static_cast<double>(i - 1) / steps) * 2.0 / (steps + 1);
    setSourceArgb(cr, color, weight);
    roundedRectanglePath(cr, x - grow / 2, y + dy - grow / 2, w + grow, h + grow,
                         radius + grow / 2);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace ui
