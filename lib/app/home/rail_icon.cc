#include "app/home/rail_icon.h"

#include <map>
#include <tuple>

#include "core/log/log.h"
#include "ui/theme/assets.h"

namespace app {

namespace {

// Files are decoded once per size; tinting is cheap and done per use.
Glib::RefPtr<Gdk::Pixbuf> loadPixbuf(const std::string& assetPath, int pixels) {
  static std::map<std::pair<std::string, int>, Glib::RefPtr<Gdk::Pixbuf>> cache;
  const auto key = std::make_pair(assetPath, pixels);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    pixbuf = Gdk::Pixbuf::create_from_file(ui::assetPath(assetPath), pixels, pixels, true);
    if (!pixbuf->get_has_alpha()) pixbuf = pixbuf->add_alpha(false, 0, 0, 0);
  } catch (const Glib::Error& e) {
    core::appLog("icon " + assetPath + ": " + std::string(e.what()));
    return {};
  }
  cache.emplace(key, pixbuf);
  return pixbuf;
}

Cairo::RefPtr<Cairo::Surface> toSurface(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf, int scale) {
  cairo_surface_t* s = gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr);
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(s, true));
}

}  // namespace

Cairo::RefPtr<Cairo::Surface> tintedIcon(const std::string& assetPath, int logicalSize,
                                         ui::Argb color, int scale) {
  auto source = loadPixbuf(assetPath, logicalSize * scale);
  if (!source) return {};
  auto tinted = source->copy();
  const int w = tinted->get_width(), h = tinted->get_height(), stride = tinted->get_rowstride();
  const int channels = tinted->get_n_channels();
  guint8* pixels = tinted->get_pixels();
  const guint8 r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  const unsigned alpha = (color >> 24) & 0xFF;
  for (int y = 0; y < h; ++y) {
    guint8* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += channels) {
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = static_cast<guint8>((p[3] * alpha + 127) / 255);
    }
  }
  return toSurface(tinted, scale);
}

Cairo::RefPtr<Cairo::Surface> plainIcon(const std::string& assetPath, int logicalSize, int scale) {
  auto source = loadPixbuf(assetPath, logicalSize * scale);
  if (!source) return {};
  return toSurface(source, scale);
}

}  // namespace app
