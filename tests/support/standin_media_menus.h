// What the menus of picture, sticker and video messages reach on the stand-in service:
// - v1/expression/create {url} (JSON): a new sticker of the user from a picture address;
//   answers {id}; the addresses asked for are kept;
// - CDN pictures below "cdn/image/menus/": photo.png, photo.jpg, photo.gif, photo.webp (one
//   drawing, four formats), an HTML page "page.png" answered 200, bytes of no known type "unknown"
//   and "missing.png" (404);
// - CDN videos below "cdn/video/menus/": report.final.mp4 (the demo clip), "missing.mp4"
//   (404) and "partial.mp4" (206 with the clip's bytes).
// The demo adds messages of these pictures, stickers and videos to the files chat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kExpressionCreatePath[] = "v1/expression/create";
inline constexpr char kMenuPicturesPrefix[] = "cdn/image/menus/";
inline constexpr char kMenuVideosPrefix[] = "cdn/video/menus/";

// The picture the CDN serves in every format: its size and the colour of pixel (x, y) as
// 0xRRGGBB.
inline constexpr int kMenuPictureWidth = 24;
inline constexpr int kMenuPictureHeight = 16;
std::uint32_t menuPictureColour(int x, int y);

// The picture's encodings (PNG, JPEG, GIF, WebP).
std::string menuPicturePng();
std::string menuPictureJpeg();
std::string menuPictureGif();
std::string menuPictureWebp();
// Bytes no lookup names, served as "unknown".
std::string menuUnknownBytes();
// The video's bytes.
std::string menuVideoBytes();

class MediaMenusStandin {
 public:
  explicit MediaMenusStandin(StandinService& service);

  // The `url`s of the create requests, in order.
  std::vector<std::string> createRequests() const;
  // While set (not 0), create answers this HTTP status with an empty body; code (not 1)
  // answers that code with a msg.
  void setCreateHttpStatus(int status);
  void setCreateRefusal(int code, const std::string& msg);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's: the endpoints above, and the messages that use them.
void installMediaMenusDemo(StandinService& service);

}  // namespace standin
