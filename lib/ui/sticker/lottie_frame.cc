#include "ui/sticker/lottie_frame.h"

#include <rlottie.h>

#include <cstdint>
#include <cstring>

namespace ui {

void renderLottieFrame(rlottie::Animation& animation, std::size_t frame, int width, int height,
                       int scale, LottieSurface& surface) {
  const int w = width * scale;
  const int h = height * scale;
  if (!surface || cairo_image_surface_get_width(surface.get()) != w ||
      cairo_image_surface_get_height(surface.get()) != h) {
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    cairo_surface_set_device_scale(surface.get(), scale, scale);
  }
  cairo_surface_flush(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  unsigned char* bytes = cairo_image_surface_get_data(surface.get());
  std::memset(bytes, 0, static_cast<std::size_t>(stride) * h);
  auto* data = reinterpret_cast<std::uint32_t*>(bytes);
  rlottie::Surface target(data, static_cast<std::size_t>(w), static_cast<std::size_t>(h),
                          static_cast<std::size_t>(stride));
  animation.renderSync(frame, target);
  cairo_surface_mark_dirty(surface.get());
}

void paintLottieFrame(cairo_t* cr, const LottieSurface& surface, int boxWidth, int boxHeight) {
  if (!surface) return;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface.get(), &sx, &sy);
  const double w = cairo_image_surface_get_width(surface.get()) / sx;
  const double h = cairo_image_surface_get_height(surface.get()) / sy;
  cairo_set_source_surface(cr, surface.get(), (boxWidth - w) / 2.0, (boxHeight - h) / 2.0);
  cairo_paint(cr);
}

}  // namespace ui
