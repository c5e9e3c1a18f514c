/*
 * Draws one plain square picture, encodes it as PNG in memory and registers the bytes for GET at a
 * fixed path. The drawing happens once, when the function is called.
 */
#include "tests/support/standin_default_avatar.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kDefaultAvatarPath[] = "FpUbWjatCCCAaU-MYq0xCzhbD1B0";
constexpr int kSize = 96;
constexpr guint32 kGround = 0xC9CED6FF;  // light grey, opaque (RGBA)

// The bytes are copied before the buffer is freed; if encoding fails, the result is empty.
std::string defaultAvatarPng() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  gdk_pixbuf_fill(pixbuf, kGround);
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string png;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    png.assign(buffer, size);
  }
  g_free(buffer);
  g_object_unref(pixbuf);
  return png;
}

}  // namespace

void serveDefaultAvatar(StandinService& service) {
  service.onBytes("GET", kDefaultAvatarPath, defaultAvatarPng(), "image/png");
}

}  // namespace standin
