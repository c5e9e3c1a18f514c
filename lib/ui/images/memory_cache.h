// The decoded images in memory, most recently used first, bounded by their pixel bytes, so
// that a list scrolling back shows its pictures at once without reading or decoding them
// again. Main loop only.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "ui/images/image_decode.h"

namespace ui {

inline constexpr std::size_t kDecodedCacheBytes = 96 * 1024 * 1024;

class DecodedImageCache {
 public:
  explicit DecodedImageCache(std::size_t maxBytes = kDecodedCacheBytes) : maxBytes_(maxBytes) {}

  std::optional<DecodedImage> get(const std::string& key);
  void put(const std::string& key, DecodedImage image);
  // Drops one entry; false when there was none.
  bool remove(const std::string& key);
  // Drops the address at every decode size; how many entries went.
  std::size_t removeAddress(const std::string& url);
  void clear();

  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return entries_.size(); }
  std::size_t maxBytes() const { return maxBytes_; }
  void setMaxBytes(std::size_t maxBytes);

  // The key of an address decoded at a pixel size.
  static std::string keyFor(const std::string& url, int decodeWidth, int decodeHeight);

 private:
  void trim();

  struct Entry {
    std::string key;
    DecodedImage image;
  };
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // front: most recently used
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// The process's cache of decoded network images.
DecodedImageCache& decodedImageCache();

}  // namespace ui
