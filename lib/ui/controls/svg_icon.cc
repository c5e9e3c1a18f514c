#include "ui/controls/svg_icon.h"

#include <librsvg/rsvg.h>

#include <map>
#include <utility>

#include "ui/common/draw.h"

namespace ui {

std::shared_ptr<cairo_surface_t> svgIconMask(const std::string& path, int size) {
  // The application's own small icon files, read once each.
  static std::map<std::pair<std::string, int>, std::shared_ptr<cairo_surface_t>> cache;
  const auto key = std::make_pair(path, size);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::shared_ptr<cairo_surface_t> mask;
  GError* error = nullptr;
  if (RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error)) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
    if (rsvg_handle_render_document(handle, cr, &viewport, nullptr)) {
      mask.reset(surface, cairo_surface_destroy);
    } else {
      cairo_surface_destroy(surface);
    }
    cairo_destroy(cr);
    g_object_unref(handle);
  }
  if (error) g_error_free(error);
  cache[key] = mask;
  return mask;
}

void paintSvgIcon(cairo_t* cr, const std::string& path, double x, double y, int size, int scale,
                  Argb color) {
  auto mask = svgIconMask(path, size * scale);
  if (!mask) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  setSourceArgb(cr, color);
  cairo_mask_surface(cr, mask.get(), 0, 0);
  cairo_restore(cr);
}

}  // namespace ui
