/*
 * Turns encoded picture bytes into PNG bytes. pngOfPicture looks for a WebP header first and sends
 * such bytes through libwebp; other input goes through a GdkPixbufLoader, and both paths encode
 * with pngOfPixbuf. A failed decode or encode comes out as an empty string.
 */
#include "features/chat/picture_png.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>

#include <cstdint>
#include <cstring>

namespace chat {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
// The array also holds the literal's terminating NUL, so its sizeof is 9, one more than the
// signature.
constexpr std::size_t kPngSignatureBytes = 8;

bool isWebpBytes(const std::string& bytes) {
  // Bytes 4 to 7 hold the RIFF size field and are skipped. The length test comes first because
  // compare throws when its start lies past the end.
  return bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0;
}

std::string pngOfPixbuf(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize size = 0;
  std::string png;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
    png.assign(buffer, size);
  }
  g_free(buffer);
  return png;
}

// The desktop's image loaders have no WebP one: decoded with libwebp.
std::string pngOfWebp(const std::string& bytes) {
  int width = 0, height = 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::uint8_t* rgba = WebPDecodeRGBA(data, bytes.size(), &width, &height);
  if (!rgba) return {};
  // The pixbuf borrows rgba without copying it; the lambda frees the pixels when the last
  // reference goes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      rgba, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4,
      [](guchar* pixels, gpointer) { WebPFree(pixels); }, nullptr);
  std::string png = pixbuf ? pngOfPixbuf(pixbuf) : std::string();
  if (pixbuf) {
    g_object_unref(pixbuf);
  } else {
    // Without a pixbuf the release lambda never runs, so the pixels are freed here.
    WebPFree(rgba);
  }
  return png;
}

}  // namespace

bool isPngBytes(const std::string& bytes) {
  return bytes.size() >= kPngSignatureBytes &&
         std::memcmp(bytes.data(), kPngSignature, kPngSignatureBytes) == 0;
}

std::string pngOfPicture(const std::string& bytes) {
  if (bytes.empty()) return {};
  if (isWebpBytes(bytes)) return pngOfWebp(bytes);
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  // A failed write closes the loader itself.
  const bool ok = gdk_pixbuf_loader_write(loader, data, bytes.size(), nullptr) &&
                  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // A PNG that decodes goes as it is: no re-encoding, its bytes unchanged.
  std::string png = !pixbuf ? std::string() : isPngBytes(bytes) ? bytes : pngOfPixbuf(pixbuf);
  // The loader owns the pixbuf, so it is released only after the encoding.
  g_object_unref(loader);
  return png;
}

}  // namespace chat
