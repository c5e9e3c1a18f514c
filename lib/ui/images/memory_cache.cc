#include "ui/images/memory_cache.h"

namespace ui {

std::optional<DecodedImage> DecodedImageCache::get(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->image;
}

void DecodedImageCache::put(const std::string& key, DecodedImage image) {
  if (image.bytes() > maxBytes_) return;  // would push out everything else
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->image.bytes();
    entries_.erase(it->second);
    index_.erase(it);
  }
  bytes_ += image.bytes();
  entries_.push_front(Entry{key, std::move(image)});
  index_[key] = entries_.begin();
  trim();
}

bool DecodedImageCache::remove(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return false;
  bytes_ -= it->second->image.bytes();
  entries_.erase(it->second);
  index_.erase(it);
  return true;
}

std::size_t DecodedImageCache::removeAddress(const std::string& url) {
  std::size_t removed = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // keyFor puts the size, one blank, then the address.
    const std::size_t blank = it->key.find(' ');
    if (blank != std::string::npos && it->key.compare(blank + 1, std::string::npos, url) == 0) {
      bytes_ -= it->image.bytes();
      index_.erase(it->key);
      it = entries_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

void DecodedImageCache::clear() {
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

void DecodedImageCache::setMaxBytes(std::size_t maxBytes) {
  maxBytes_ = maxBytes;
  trim();
}

void DecodedImageCache::trim() {
  while (bytes_ > maxBytes_ && !entries_.empty()) {
    bytes_ -= entries_.back().image.bytes();
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

std::string DecodedImageCache::keyFor(const std::string& url, int decodeWidth, int decodeHeight) {
  return std::to_string(decodeWidth) + "x" + std::to_string(decodeHeight) + " " + url;
}

DecodedImageCache& decodedImageCache() {
  static DecodedImageCache cache;
  return cache;
}

}  // namespace ui
