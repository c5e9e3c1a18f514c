// The thumbnails of picture and video messages, for the bubbles, the quote previews and the
// chat-history search. An address on the web loads through the image cache with the CDN
// Referer; a path of this device is shown only when the caller says the item is this
// device's own (chat::mediaSourceOf); anything else is treated as an empty address, so a
// received message never makes the client read a local file. Main loop only.
//
//   Gtk::Widget* w = files::buildImageThumbnail(url, 640, 480, createdHere);
//   Gtk::Widget* v = files::buildVideoThumbnail(url, 75, createdHere, [=] { open(url); });
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace files {

inline constexpr int kImageThumbnailMaxWidth = 200;
inline constexpr int kVideoThumbnailMaxWidth = 240;
inline constexpr int kLocalVideoBoxWidth = 205;
inline constexpr int kLocalVideoBoxHeight = 138;
inline constexpr int kVideoPlaySignSize = 48;

struct BoxSize {
  int width = 0;
  int height = 0;
};

// The transparent box a picture takes while it loads and after it failed: `width` wide (at
// most 200) and `height` high, the height scaled by 200 / width when width is above 199, and
// at most 4096. No widgets (image_placeholder.cc).
BoxSize imagePlaceholderSize(std::int64_t width, std::int64_t height);

// Empty address: an empty box (style class "thumbnail-empty"); web: the picture fitted to
// the width, at most 200 wide; a path this device may show: the file's picture.
Gtk::Widget* buildImageThumbnail(const std::string& url, std::int64_t width, std::int64_t height,
                                 bool createdHere);

// Empty address: an empty box; web: the first frame ("vframe/jpg/offset/0/w/420") fitted to
// the width (at most 240) with a round play sign and the duration in the bottom-right
// corner; a path this device may show: a 205 x 138 box in the card surface colour. A tap on
// either runs `onTap`.
Gtk::Widget* buildVideoThumbnail(const std::string& url, std::int64_t durationSeconds,
                                 bool createdHere, std::function<void()> onTap);

}  // namespace files
