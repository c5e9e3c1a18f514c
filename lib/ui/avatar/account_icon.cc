#include "ui/avatar/account_icon.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "ui/common/draw.h"
#include "ui/theme/palette.h"

namespace ui {

namespace {

// Sizes, colours and scales in use are few; past this many the cache starts over.
constexpr std::size_t kMaxCachedIcons = 32;

void drawIcon(cairo_t* c, double width, double height, Argb color) {
  const double s = std::min(width, height);
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  const double r = s / 2;
  setSourceArgb(c, color);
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
}

// The icon rendered once per box, colour and scale: avatars in a scrolling list draw it on
// every frame, and its clipped fills cost far more than painting a small surface.
cairo_surface_t* renderedIcon(int width, int height, int scale, Argb color) {
  using Key = std::tuple<int, int, int, Argb>;
  static std::map<Key, std::shared_ptr<cairo_surface_t>> cache;
  const Key key{width, height, scale, color};
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  if (cache.size() >= kMaxCachedIcons) cache.clear();
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* c = cairo_create(surface);
  drawIcon(c, width, height, color);
  cairo_destroy(c);
  return cache.emplace(key, std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy))
      .first->second.get();
}

}  // namespace

AccountCircleIcon::AccountCircleIcon(int size) {
  set_size_request(size, size);
  get_style_context()->add_class("account-circle-icon");
}

bool AccountCircleIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (width <= 0 || height <= 0) return true;
  cairo_t* c = cr->cobj();
  cairo_set_source_surface(
      c, renderedIcon(width, height, std::max(1, get_scale_factor()), palette().textHint), 0, 0);
  cairo_paint(c);
  return true;
}

}  // namespace ui
