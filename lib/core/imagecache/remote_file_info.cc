#include "core/imagecache/remote_file_info.h"

#include "core/async/race.h"
#include "core/config/media_urls.h"
#include "core/imagecache/image_cache.h"

namespace core {

Task<RemoteFileInfo> fetchRemoteFileInfo(std::string url, CancelToken cancel) {
  auto cache = imageCacheManager();
  try {
    auto head = cache->http().head(url, refererHeaders(), cancel);
    HeadInfo info = co_await std::move(head);
    // An error page's headers describe the error page, not the file.
    if (info.status < 200 || info.status > 299) co_return RemoteFileInfo{};
    co_return RemoteFileInfo{info.contentType, info.contentLength.value_or(0)};
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    co_return RemoteFileInfo{};
  }
}

}  // namespace core
