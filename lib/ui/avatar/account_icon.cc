#include "ui/avatar/account_icon.h"

#include <cmath>

#include "ui/common/draw.h"
#include "ui/theme/palette.h"

namespace ui {

AccountCircleIcon::AccountCircleIcon(int size) {
  set_size_request(size, size);
  get_style_context()->add_class("account-circle-icon");
}

bool AccountCircleIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  const double s = std::min(get_allocated_width(), get_allocated_height());
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  const double r = s / 2;
  cairo_push_group(c);
  setSourceArgb(c, palette().textHint);
  cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
  cairo_fill(c);
  // The head and the shoulders are holes in the disc.
  cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
  cairo_arc(c, cx, cy - r * 0.22, r * 0.3, 0, 2 * M_PI);
  cairo_fill(c);
  // The shoulders reach down to a thin ring left of the disc.
  cairo_save(c);
  cairo_arc(c, cx, cy, r * 0.86, 0, 2 * M_PI);
  cairo_clip(c);
  cairo_save(c);
  cairo_translate(c, cx, cy + r * 0.78);
  cairo_scale(c, r * 0.64, r * 0.52);
  cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(c);
  cairo_fill(c);
  cairo_restore(c);
  cairo_pop_group_to_source(c);
  cairo_paint(c);
  return true;
}

}  // namespace ui
