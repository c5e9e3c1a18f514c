#include "ui/images/image_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const {
    if (p) g_object_unref(p);
  }
};
using PixbufOwner = std::unique_ptr<GdkPixbuf, PixbufUnref>;

[[noreturn]] void fail(const std::string& path, GError* error) {
  std::string message = error ? error->message : "unknown image format";
  if (error) g_error_free(error);
  throw ImageDecodeError("cannot decode " + path + ": " + message);
}

void checkPixels(const std::string& path, int w, int h) {
  if (w <= 0 || h <= 0) throw ImageDecodeError("not an image: " + path);
  if (static_cast<std::int64_t>(w) * h > kMaxSourcePixels) {
    throw ImageDecodeError("picture too large (" + std::to_string(w) + "x" + std::to_string(h) +
                           "): " + path);
  }
}

}  // namespace

void decodeTarget(int sw, int sh, int dw, int dh, int& tw, int& th) {
  double scale = 1.0;
  if (dw > 0 && dh > 0) {
    scale = std::max(static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
  } else if (dw > 0) {
    scale = static_cast<double>(dw) / sw;
  } else if (dh > 0) {
    scale = static_cast<double>(dh) / sh;
  }
  scale = std::min(scale, 1.0);
  tw = std::max(1, static_cast<int>(std::lround(sw * scale)));
  th = std::max(1, static_cast<int>(std::lround(sh * scale)));
}

DecodedImage surfaceFromPixbuf(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw ImageDecodeError("out of memory for a " + std::to_string(w) + "x" + std::to_string(h) +
                           " image");
  }
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dstStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + static_cast<std::ptrdiff_t>(y) * srcStride;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
    for (int x = 0; x < w; ++x, s += channels) {
      const std::uint32_t a = alpha ? s[3] : 0xFF;
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
    }
  }
  cairo_surface_mark_dirty(surface);
  return DecodedImage{SurfacePtr(surface, cairo_surface_destroy), w, h};
}

DecodedImage decodeImageFile(const std::string& path, int decodeWidth, int decodeHeight) {
  int sw = 0, sh = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &sw, &sh)) {
    throw ImageDecodeError("not an image: " + path);
  }
  checkPixels(path, sw, sh);
  int tw = 0, th = 0;
  decodeTarget(sw, sh, decodeWidth, decodeHeight, tw, th);
  GError* error = nullptr;
  PixbufOwner loaded(gdk_pixbuf_new_from_file_at_scale(path.c_str(), tw, th, FALSE, &error));
  if (!loaded) fail(path, error);
  PixbufOwner oriented(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
  return surfaceFromPixbuf(oriented ? oriented.get() : loaded.get());
}

AnimationPtr decodeAnimationFile(const std::string& path) {
  int sw = 0, sh = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &sw, &sh)) {
    throw ImageDecodeError("not an image: " + path);
  }
  checkPixels(path, sw, sh);
  GError* error = nullptr;
  GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(path.c_str(), &error);
  if (!animation) fail(path, error);
  AnimationPtr owned(animation, [](GdkPixbufAnimation* a) { g_object_unref(a); });
  if (gdk_pixbuf_animation_is_static_image(animation)) return nullptr;
  return owned;
}

}  // namespace ui
