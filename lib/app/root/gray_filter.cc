#include "app/root/gray_filter.h"

#include <cmath>

namespace app {

namespace {
// Rec. 709 luma weights, scaled to integers so the sum stays exact.
constexpr std::uint32_t kRedWeight = 2126;
constexpr std::uint32_t kGreenWeight = 7152;
constexpr std::uint32_t kBlueWeight = 722;
constexpr std::uint32_t kWeightSum = 10000;
}  // namespace

std::uint32_t luminancePixel(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  const std::uint32_t r = (argb >> 16) & 0xFF;
  const std::uint32_t g = (argb >> 8) & 0xFF;
  const std::uint32_t b = argb & 0xFF;
  // Linear in the channels, so premultiplied input gives premultiplied output (y <= a).
  const std::uint32_t y =
      (kRedWeight * r + kGreenWeight * g + kBlueWeight * b + kWeightSum / 2) / kWeightSum;
  return (a << 24) | (y << 16) | (y << 8) | y;
}

void grayOutSurface(cairo_surface_t* image) {
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) row[x] = luminancePixel(row[x]);
  }
  cairo_surface_mark_dirty(image);
}

GrayFilterBin::GrayFilterBin() { set_visible_window(false); }

void GrayFilterBin::setGray(bool gray) {
  if (gray_ == gray) return;
  gray_ = gray;
  queue_draw();
}

bool GrayFilterBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!gray_) return Gtk::EventBox::on_draw(cr);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  const int x = static_cast<int>(std::floor(x1));
  const int y = static_cast<int>(std::floor(y1));
  const int w = static_cast<int>(std::ceil(x2)) - x;
  const int h = static_cast<int>(std::ceil(y2)) - y;
  if (w <= 0 || h <= 0) return true;
  // Draw the content into an image at device resolution, grey it, then paint it.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr->cobj()), &sx, &sy);
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(w * sx)),
                                 static_cast<int>(std::ceil(h * sy)));
  cairo_surface_set_device_scale(image, sx, sy);
  {
    auto inner =
        Cairo::Context::create(Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(image, false)));
    inner->translate(-x, -y);
    Gtk::EventBox::on_draw(inner);
  }
  grayOutSurface(image);
  cairo_save(cr->cobj());
  cairo_set_source_surface(cr->cobj(), image, x, y);
  cairo_paint(cr->cobj());
  cairo_restore(cr->cobj());
  cairo_surface_destroy(image);
  return true;
}

}  // namespace app
