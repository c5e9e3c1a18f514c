#include <algorithm>
#include <cmath>

#include "features/files/media_thumbnails.h"

namespace files {

namespace {

// No stand-in is taller: a message may claim any size, and one that claimed a height of
// 9e18 gave an undefined one.
constexpr std::int64_t kImagePlaceholderMaxHeight = 4096;

}  // namespace

BoxSize imagePlaceholderSize(std::int64_t width, std::int64_t height) {
  BoxSize size;
  width = std::max<std::int64_t>(0, width);
  height = std::max<std::int64_t>(0, height);
  size.width = static_cast<int>(std::min<std::int64_t>(width, kImageThumbnailMaxWidth));
  // In floating point, and capped before it becomes an int.
  const double shown = width > kImageThumbnailMaxWidth - 1
                           ? static_cast<double>(kImageThumbnailMaxWidth) / width * height
                           : static_cast<double>(height);
  size.height = static_cast<int>(
      std::lround(std::min(shown, static_cast<double>(kImagePlaceholderMaxHeight))));
  return size;
}

}  // namespace files
