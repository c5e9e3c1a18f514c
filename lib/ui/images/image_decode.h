// Decoding image files into drawable surfaces, off the UI loop.
//
//   auto job = [path] { return ui::decodeImageFile(path, 160, 160); };
//   ui::DecodedImage img = co_await core::runOnWorker(std::move(job));
//
// Every function here is blocking and thread-safe, for the worker pool. Images are decoded
// no larger than needed: given both sides, just large enough to cover that box; given one,
// to that side; never enlarged. Files whose pixel count is above kMaxSourcePixels are
// refused before decoding, so a small file announcing a huge picture cannot take the memory.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GdkPixbufAnimation GdkPixbufAnimation;

namespace ui {

inline constexpr std::int64_t kMaxSourcePixels = 64LL * 1000 * 1000;

class ImageDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using SurfacePtr = std::shared_ptr<cairo_surface_t>;
using AnimationPtr = std::shared_ptr<GdkPixbufAnimation>;

struct DecodedImage {
  SurfacePtr surface;  // ARGB32, premultiplied
  int width = 0;       // pixels
  int height = 0;
  std::size_t bytes() const { return static_cast<std::size_t>(width) * height * 4; }
};

// The pixel size to decode a sw x sh picture at for a request of dw x dh (0: no limit).
void decodeTarget(int sw, int sh, int dw, int dh, int& tw, int& th);

// A still image (the first frame of an animation). Throws ImageDecodeError.
DecodedImage decodeImageFile(const std::string& path, int decodeWidth, int decodeHeight);

// The frames of an animated file; none (null) when the file holds a single image. Throws
// ImageDecodeError for unreadable files.
AnimationPtr decodeAnimationFile(const std::string& path);

// A pixbuf as a premultiplied ARGB32 surface.
DecodedImage surfaceFromPixbuf(GdkPixbuf* pixbuf);

}  // namespace ui
