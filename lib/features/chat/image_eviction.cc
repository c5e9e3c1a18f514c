#include "features/chat/image_eviction.h"

#include <exception>
#include <utility>

#include "core/imagecache/image_cache.h"
#include "core/log/log.h"
#include "ui/images/memory_cache.h"

namespace chat {

core::Task<bool> evictCachedImage(std::string url) {
  if (url.empty()) co_return false;
  try {
    auto remove = core::imageCacheManager()->removeFile(url);
    co_await std::move(remove);
  } catch (const std::exception& e) {
    core::appLog(std::string("图片缓存删除失败: ") + e.what());
  }
  // Every decode size of the address: the list's thumbnail and the full picture alike.
  co_return ui::decodedImageCache().removeAddress(url) > 0;
}

}  // namespace chat
