#include "ui/images/image_paint.h"

#include <algorithm>

namespace ui {

FittedRect fitRect(BoxFit fit, double iw, double ih, double bw, double bh) {
  if (iw <= 0 || ih <= 0) return {};
  double w = iw, h = ih;
  switch (fit) {
    case BoxFit::fill:
      w = bw;
      h = bh;
      break;
    case BoxFit::contain: {
      const double s = std::min(bw / iw, bh / ih);
      w = iw * s;
      h = ih * s;
      break;
    }
    case BoxFit::cover: {
      const double s = std::max(bw / iw, bh / ih);
      w = iw * s;
      h = ih * s;
      break;
    }
    case BoxFit::fitWidth:
      w = bw;
      h = ih * bw / iw;
      break;
    case BoxFit::fitHeight:
      h = bh;
      w = iw * bh / ih;
      break;
    case BoxFit::none:
      break;
    case BoxFit::scaleDown: {
      const double s = std::min(1.0, std::min(bw / iw, bh / ih));
      w = iw * s;
      h = ih * s;
      break;
    }
  }
  return FittedRect{(bw - w) / 2, (bh - h) / 2, w, h};
}

void paintFitted(cairo_t* cr, cairo_surface_t* surface, int iw, int ih, double bw, double bh,
                 BoxFit fit, FilterQuality quality, double opacity) {
  if (!surface || iw <= 0 || ih <= 0 || bw <= 0 || bh <= 0 || opacity <= 0) return;
  const FittedRect r = fitRect(fit, iw, ih, bw, bh);
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, bw, bh);
  cairo_clip(cr);
  cairo_translate(cr, r.x, r.y);
  cairo_scale(cr, r.width / iw, r.height / ih);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), quality == FilterQuality::low
                                                     ? CAIRO_FILTER_BILINEAR
                                                     : CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, iw, ih);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

}  // namespace ui
