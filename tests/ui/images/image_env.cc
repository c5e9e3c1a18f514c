#include "tests/ui/images/image_env.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ui/images/app_lifecycle.h"
#include "ui/images/memory_cache.h"

namespace uitest {

ImageEnv::ImageEnv() : saved_(core::settings()) {
  core::Settings s = saved_;
  s.webSiteOrigin = kWebOrigin;
  s.imageCdnBase = cdn_.baseUrl();
  core::setSettings(s);
  core::resetCdnBases();
  cacheDir_ = dir_.file("cache");
  core::ImageCacheOptions o;
  o.directory = cacheDir_;
  core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(o));
  ui::decodedImageCache().clear();
  ui::appLifecycle().set(ui::AppLifecycleState::resumed);
}

ImageEnv::~ImageEnv() {
  core::setImageCacheManager(nullptr);
  ui::decodedImageCache().clear();
  ui::appLifecycle().set(ui::AppLifecycleState::resumed);
  core::setSettings(saved_);
  core::resetCdnBases();
}

void ImageEnv::serve(const std::string& path, std::string body, const std::string& type,
                     int delayMs) {
  cdn_.on("GET", path, [body = std::move(body), type, delayMs](const standin::RecordedRequest& r) {
    if (r.header("referer") != kWebOrigin) return standin::Reply{403, "text/plain", "no"};
    return standin::Reply{200, type, body, std::chrono::milliseconds(delayMs)};
  });
}

std::string pngBytes(int w, int h, ui::Argb color) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgba(ui::redOf(color), ui::greenOf(color), ui::blueOf(color), ui::alphaOf(color));
  cr->paint();
  std::string out;
  surface->write_to_png_stream([&out](const unsigned char* data, unsigned int length) {
    out.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  });
  return out;
}

ui::Argb surfacePixel(const ui::DecodedImage& image, int x, int y) {
  if (!image.surface) return 0;
  cairo_surface_flush(image.surface.get());
  const unsigned char* data = cairo_image_surface_get_data(image.surface.get());
  const int stride = cairo_image_surface_get_stride(image.surface.get());
  const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
  const unsigned a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

std::string fixture(const std::string& name) {
  const char* src = std::getenv("LARKBAY_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/tests/ui/images/fixtures/" + name,
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace uitest
