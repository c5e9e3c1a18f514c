/*
 * Turns a path on this device into a scaled picture or a widget showing it. Data runs one way: the
 * file is read into memory under a size limit, decoded, turned upright, measured and scaled, and
 * then wrapped in an image. Failures at any of these steps come back as a null pixbuf, which
 * localPicture replaces with the failure box, so its callers always get a widget. Reading and
 * decoding happen in the calling thread before the function returns.
 */
#include "features/chat/views/local_picture.h"

#include <fcntl.h>
#include <gdkmm/pixbufloader.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "core/files/unique_fd.h"

namespace chat {

namespace {

constexpr std::size_t kLocalPictureChunk = 64 * 1024;

// The whole file, or false when it is no regular file, too large or unreadable.
bool readRegularFile(const std::string& path, std::vector<guint8>& bytes) {
  // O_NONBLOCK lets the open return at once for a pipe nobody writes to, O_NOCTTY keeps a terminal
  // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
  // later.
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  // The check is made on the open descriptor, not on the path, so the file tested is the file read
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_size > kMaxLocalPictureBytes) return false;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  guint8 chunk[kLocalPictureChunk];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A signal interrupted the read before any data arrived, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    // The size from fstat can be outdated if the file grows while it is read, so the limit is
    // enforced again before each append.
    if (bytes.size() + static_cast<std::size_t>(n) >
        static_cast<std::size_t>(kMaxLocalPictureBytes))
      return false;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return true;
}

// Width and height must be above 0, which the caller checks first. The tighter side wins: 400x300
// into 200x100 gives min(0.5, 0.333) = 0.333. A 100x50 picture with only maxWidth 200 gives 2 with
// enlarge and 1 without it.
double fitScale(int width, int height, int maxWidth, int maxHeight, bool enlarge) {
  double scale = 0;
  if (maxWidth > 0) scale = static_cast<double>(maxWidth) / width;
  if (maxHeight > 0) {
    const double byHeight = static_cast<double>(maxHeight) / height;
    scale = scale > 0 ? std::min(scale, byHeight) : byHeight;
  }
  // Neither side was limited, so the picture keeps its size.
  if (scale <= 0) return 1;
  return enlarge ? scale : std::min(scale, 1.0);
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> readLocalPicture(const std::string& path, int maxWidth, int maxHeight,
                                           bool enlarge) {
  std::vector<guint8> bytes;
  if (path.empty() || !readRegularFile(path, bytes) || bytes.empty()) return {};
  try {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(bytes.data(), bytes.size());
    // Closing tells the loader that no more data follows; a truncated file can raise its error
    // here, so it belongs inside the try.
    loader->close();
    Glib::RefPtr<Gdk::Pixbuf> pixbuf = loader->get_pixbuf();
    if (!pixbuf || pixbuf->get_width() <= 0 || pixbuf->get_height() <= 0) return {};
    // Must come before measuring: a quarter turn swaps width and height, and the limits apply to
    // the picture as shown.
    if (auto oriented = pixbuf->apply_embedded_orientation()) pixbuf = oriented;
    const double scale =
        fitScale(pixbuf->get_width(), pixbuf->get_height(), maxWidth, maxHeight, enlarge);
    if (scale == 1) return pixbuf;
    // Very flat or narrow pictures can round to 0, which is no valid size: 1000x2 at scale 0.1 has
    // height 0.2, rounded to 0 and raised to 1.
    const int w = std::max(1, static_cast<int>(std::lround(pixbuf->get_width() * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(pixbuf->get_height() * scale)));
    return pixbuf->scale_simple(w, h, Gdk::INTERP_BILINEAR);
  } catch (const Glib::Error&) {
    return {};
  }
}

Gtk::Widget* failedPictureBox() {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("picture-failed");
  return box;
}

Gtk::Widget* localPicture(const std::string& path, int maxWidth, int maxHeight, bool enlarge) {
  Glib::RefPtr<Gdk::Pixbuf> pixbuf = readLocalPicture(path, maxWidth, maxHeight, enlarge);
  if (!pixbuf) return failedPictureBox();
  auto* image = Gtk::make_managed<Gtk::Image>(pixbuf);
  image->get_style_context()->add_class("local-picture");
  return image;
}

}  // namespace chat
