// The measures the media rows show before their pictures load: a sticker's stand-in size and
// the duration text of a video or voice message. No widgets.
#pragma once

#include <cstdint>
#include <string>

namespace chat {

inline constexpr int kStickerPlaceholderMaxWidth = 200;
// No stand-in is taller: a message that claims a sticker billions of pixels high got a
// negative (or undefined) height.
inline constexpr int kStickerPlaceholderMaxHeight = 1000;

struct StickerSize {
  int width = 0;
  int height = 0;
  bool operator==(const StickerSize&) const = default;
};

// The stand-in's size while a sticker stored as width x height loads in a box at most
// `boxMaxWidth` wide: the width up to 200 (and the box), the height scaled by 200 / width
// once the width reaches 200; the height at most kStickerPlaceholderMaxHeight.
StickerSize stickerPlaceholderSize(std::int64_t width, std::int64_t height, int boxMaxWidth);

// Minutes, ":" and two-digit seconds: 0 -> "0:00", 65 -> "1:05". Negative counts as 0.
std::string formatVideoDuration(std::int64_t seconds);

}  // namespace chat
