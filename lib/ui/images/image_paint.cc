#include "ui/images/image_paint.h"

#include <algorithm>
#include <cmath>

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

namespace {

// Boxes up to this many device pixels a side keep their fitted picture (about 100 KB).
constexpr int kMaxCachedSide = 160;

// Whether user space maps onto device pixels one to one, at a whole-pixel offset.
bool drawsAtWholePixels(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0) return false;
  return m.x0 == std::round(m.x0) && m.y0 == std::round(m.y0);
}

}  // namespace

void FittedPaintCache::clear() {
  source_.reset();
  fitted_.reset();
}

void FittedPaintCache::paint(cairo_t* cr, const std::shared_ptr<cairo_surface_t>& surface, int iw,
                             int ih, int bw, int bh, BoxFit fit, FilterQuality quality,
                             double opacity, int deviceScale) {
  const int scale = std::max(1, deviceScale);
  if (!surface || bw <= 0 || bh <= 0 || opacity <= 0) return;
  if (bw * scale > kMaxCachedSide || bh * scale > kMaxCachedSide || !drawsAtWholePixels(cr)) {
    clear();
    paintFitted(cr, surface.get(), iw, ih, bw, bh, fit, quality, opacity);
    return;
  }
  const bool fresh = fitted_ && source_ == surface && boxW_ == bw && boxH_ == bh &&
                     scale_ == scale && fit_ == fit && quality_ == quality;
  if (!fresh) {
    fitted_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bw * scale, bh * scale),
                  cairo_surface_destroy);
    cairo_surface_set_device_scale(fitted_.get(), scale, scale);
    cairo_t* fc = cairo_create(fitted_.get());
    paintFitted(fc, surface.get(), iw, ih, bw, bh, fit, quality, 1.0);
    cairo_destroy(fc);
    source_ = surface;
    boxW_ = bw;
    boxH_ = bh;
    scale_ = scale;
    fit_ = fit;
    quality_ = quality;
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, fitted_.get(), 0, 0);
  cairo_rectangle(cr, 0, 0, bw, bh);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, opacity);
  cairo_restore(cr);
}

}  // namespace ui
