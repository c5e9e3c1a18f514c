/*
 * Computes sizes and texts from numbers a message claims, so each function first raises negative
 * input to 0 and works in 64 bits or floating point.
 */
#include "features/chat/views/media_measures.h"

#include <algorithm>
#include <cmath>

namespace chat {

namespace {

constexpr int kSecondsPerMinute = 60;

}  // namespace

// A 400x300 sticker in a box of 500 becomes 200x150, and 100x5000 becomes 100x1000. The height is
// divided by the width only from 200 upwards, so a width of 0 never divides.
StickerSize stickerPlaceholderSize(std::int64_t width, std::int64_t height, int boxMaxWidth) {
  width = std::max<std::int64_t>(0, width);
  height = std::max<std::int64_t>(0, height);
  StickerSize s;
  s.width =
      static_cast<int>(std::min<std::int64_t>({width, kStickerPlaceholderMaxWidth, boxMaxWidth}));
  // In floating point, and capped before it becomes an int: a message may claim any size.
  const double shown = width >= kStickerPlaceholderMaxWidth
                           ? static_cast<double>(height) * kStickerPlaceholderMaxWidth / width
                           : static_cast<double>(height);
  s.height = static_cast<int>(
      std::lround(std::min(shown, static_cast<double>(kStickerPlaceholderMaxHeight))));
  return s;
}

// Minutes are not split into hours: 125 gives "2:05" and 3600 gives "60:00".
std::string formatVideoDuration(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(0, seconds);
  const std::int64_t s = seconds % kSecondsPerMinute;
  return std::to_string(seconds / kSecondsPerMinute) + ":" + (s < 10 ? "0" : "") +
         std::to_string(s);
}

}  // namespace chat
