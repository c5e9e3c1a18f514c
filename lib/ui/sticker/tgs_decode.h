// Reading an animated sticker file: a Lottie JSON document, usually gzip-compressed (RFC 1952).
//
// Decompression stops at a size cap: a small file that inflates to gigabytes is refused
// once the cap is passed, with memory for the cap at most. Image assets that point at
// files (rather than carrying their data inline) are emptied, so a sticker from another
// user cannot make the renderer read files of this computer.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace ui {

inline constexpr std::size_t kMaxStickerDocumentBytes = 16 * 1024 * 1024;

class StickerDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The gzip magic, 0x1F 0x8B.
bool isGzip(const std::string& bytes);

// The decompressed bytes; StickerDecodeError when they pass `cap` or the data is broken.
std::string gunzipCapped(const std::string& bytes, std::size_t cap);

// The Lottie document of a sticker file's bytes: decompressed when gzip, else as it is,
// both within `cap`; with file references of image assets removed.
std::string stickerDocument(const std::string& fileBytes,
                            std::size_t cap = kMaxStickerDocumentBytes);

}  // namespace ui
