// ImageCacheManager: the application's one cache of network media (images, GIFs, stickers).
//
//   auto cache = core::imageCacheManager();              // created on first use
//   core::FileRequest req{url};                           // key = url, headers = Referer
//   core::CachedFile file = co_await cache->getFile(std::move(req), token);
//   loadFrom(file.path);
//
// Each object is a file in the cache folder (named by a digest of its key) plus a row in
// an SQLite index there (index.db) with its address, size and last use. A key found in the
// index with its file present, and used within the stale period, is answered from disk
// with no request; any other is downloaded with the request's headers (refererHeaders by
// default), written atomically, then indexed. Concurrent requests for one key share one
// download. Entries unused for 180 days, and the least recently used beyond 100000
// objects, are removed by clean-up passes of bounded size (at start and after every 100
// new objects), so a large cache never stalls the database thread. The index runs on its
// own database worker, file writes on the worker pool; everything else on the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "core/config/media_urls.h"
#include "core/imagecache/media_http.h"

namespace core {

inline constexpr std::chrono::hours kImageCacheStalePeriod{180 * 24};
inline constexpr std::int64_t kImageCacheMaxObjects = 100000;
// Larger than any upload the service accepts for images and stickers.
inline constexpr std::int64_t kImageCacheMaxDownloadBytes = 64LL * 1024 * 1024;

struct ImageCacheOptions {
  std::string directory;  // created when missing
  std::chrono::milliseconds stalePeriod = kImageCacheStalePeriod;
  std::int64_t maxObjects = kImageCacheMaxObjects;
  std::int64_t maxDownloadBytes = kImageCacheMaxDownloadBytes;
  int evictionBatch = 500;                        // rows removed per clean-up pass at most
  int cleanUpEveryInserts = 100;                  // new objects between clean-up passes
  std::function<std::int64_t()> wallClockMillis;  // empty: the system's wall clock
};

struct CachedFile {
  std::string path;  // the local copy
  std::string url;   // the address it was downloaded from
  std::int64_t size = 0;
  bool fromCache = false;  // answered from disk, no request made
};

struct FileRequest {
  std::string url;
  std::string key = "";  // "" = the address itself
  HeaderMap headers = refererHeaders();
  std::function<void(MediaProgress)> onProgress = {};  // empty: no progress reports
  std::int64_t maxBytes = 0;                           // 0: the cache's limit
};

class ImageCacheError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ImageCacheManager {
 public:
  explicit ImageCacheManager(ImageCacheOptions options);
  ~ImageCacheManager();
  ImageCacheManager(const ImageCacheManager&) = delete;
  ImageCacheManager& operator=(const ImageCacheManager&) = delete;

  // The local copy of the request's address, downloaded first when it is not cached. Fails
  // with MediaHttpError (download), ImageCacheError (store) or Cancelled (the token).
  Task<CachedFile> getFile(FileRequest request, CancelToken cancel = CancelToken::none());
  // The cached copy only; none when it is not cached.
  Task<std::optional<CachedFile>> getFileFromCache(std::string key);
  // Forgets `key`: its index entry and its file. True when there was an entry; the next
  // getFile downloads it again.
  Task<bool> removeFile(std::string key);

  // Runs clean-up passes until nothing is left to remove; the number of objects removed.
  Task<std::int64_t> cleanUp();
  Task<std::int64_t> objectCount();
  // Closes the index, its log folded back into it; a later request opens it again.
  Task<void> close();

  const ImageCacheOptions& options() const;
  // The client the cache downloads with; its request count includes every download.
  MediaHttp& http();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The process's cache in dataDirectory()/image_cache, created on first use.
std::shared_ptr<ImageCacheManager> imageCacheManager();
// Installs a cache as the process's one (tests, benchmarks); null: the next use creates
// the default one again.
void setImageCacheManager(std::shared_ptr<ImageCacheManager> manager);
// Closes the process's cache when one was created (at quit); creates none.
Task<void> closeImageCacheManager();

}  // namespace core
