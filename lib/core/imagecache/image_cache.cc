#include "core/imagecache/image_cache.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <map>
#include <utility>
#include <vector>

#include "core/async/completer.h"
#include "core/async/race.h"
#include "core/async/worker.h"
#include "core/imagecache/cache_index.h"
#include "core/prefs/preferences.h"
#include "core/store/db_worker.h"

namespace core {

namespace {

constexpr const char* kIndexFile = "index.db";
constexpr const char* kCacheFolder = "image_cache";
constexpr int kFolderMode = 0700;
constexpr int kFileMode = 0600;

std::shared_ptr<ImageCacheManager>& processCache() {
  static std::shared_ptr<ImageCacheManager> cache;
  return cache;
}

std::string fileNameForKey(const std::string& key) {
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  std::string name(digest);
  g_free(digest);
  return name;
}

// Clears a flag when the scope ends, also when the task is destroyed where it waits.
struct FlagReset {
  bool& flag;
  ~FlagReset() { flag = false; }
};

}  // namespace

struct ImageCacheManager::State {
  enum class Open { closed, opening, open };

  explicit State(ImageCacheOptions o) : options(std::move(o)) {}

  std::int64_t now() const {
    return options.wallClockMillis ? options.wallClockMillis() : g_get_real_time() / 1000;
  }
  std::int64_t freshAfter() const { return now() - options.stalePeriod.count(); }

  ImageCacheOptions options;
  DbWorker db;
  MediaHttp http;
  Open open = Open::closed;
  std::vector<Completer<void>> openWaiters;
  std::map<std::string, std::vector<Completer<CachedFile>>> inflight;
  int insertsSinceCleanUp = 0;
  bool cleaning = false;
};

namespace {

using State = ImageCacheManager::State;

Task<std::int64_t> cleanUpOn(std::shared_ptr<State> s);

Task<void> ensureOpen(std::shared_ptr<State> s) {
  if (s->open == State::Open::open) co_return;
  if (s->open == State::Open::opening) {
    Completer<void> waiter;
    auto opened = waiter.task();
    s->openWaiters.push_back(waiter);
    co_await std::move(opened);
    co_return;
  }
  s->open = State::Open::opening;
  std::exception_ptr failure;
  try {
    if (g_mkdir_with_parents(s->options.directory.c_str(), kFolderMode) != 0) {
      throw ImageCacheError("cannot create the image cache folder " + s->options.directory);
    }
    // A folder made earlier with a wider mode shows what the user looked at: narrow it.
    g_chmod(s->options.directory.c_str(), kFolderMode);
    std::string path = s->options.directory + "/" + kIndexFile;
    co_await s->db.open(std::move(path));
    auto create = [](sqlite3* db) { imagecache::createIndex(db); };
    co_await s->db.run(std::move(create));
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed open is tried again by the next request.
  s->open = failure ? State::Open::closed : State::Open::open;
  auto waiters = std::move(s->openWaiters);
  s->openWaiters.clear();
  for (auto& w : waiters) {
    if (failure) {
      w.fail(failure);
    } else {
      w.complete();
    }
  }
  if (failure) std::rethrow_exception(failure);
  cleanUpOn(s).detach();
}

void settle(const std::shared_ptr<State>& s, const std::string& key,
            const std::optional<CachedFile>& file, std::exception_ptr error) {
  auto it = s->inflight.find(key);
  if (it == s->inflight.end()) return;
  auto waiters = std::move(it->second);
  s->inflight.erase(it);
  for (auto& w : waiters) {
    if (file) {
      w.complete(*file);
    } else {
      w.fail(error);
    }
  }
}

Task<void> fetchAndStore(std::shared_ptr<State> s, FileRequest req) {
  try {
    co_await ensureOpen(s);
    const std::string dir = s->options.directory;
    const std::string key = req.key;
    const std::int64_t freshAfter = s->freshAfter();
    const std::int64_t now = s->now();
    auto lookup = [dir, key, freshAfter, now](sqlite3* db) {
      return imagecache::lookupAndTouch(db, dir, key, freshAfter, now);
    };
    std::optional<imagecache::IndexEntry> found = co_await s->db.run(std::move(lookup));
    if (found) {
      settle(s, key, CachedFile{dir + "/" + found->file, found->url, found->size, true}, {});
      co_return;
    }

    const std::int64_t cap = req.maxBytes > 0 ? req.maxBytes : s->options.maxDownloadBytes;
    std::string body =
        co_await s->http.download(req.url, req.headers, cap, CancelToken::none(), req.onProgress);
    const std::string name = fileNameForKey(key);
    const std::string path = dir + "/" + name;
    const auto size = static_cast<std::int64_t>(body.size());
    auto write = [path, body = std::move(body)] {
      GError* error = nullptr;
      if (!g_file_set_contents_full(path.c_str(), body.data(), static_cast<gssize>(body.size()),
                                    G_FILE_SET_CONTENTS_CONSISTENT, kFileMode, &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw ImageCacheError("cannot store " + path + ": " + message);
      }
    };
    co_await runOnWorker(std::move(write));
    imagecache::IndexEntry entry{name, req.url, size, s->now()};
    auto store = [key, entry](sqlite3* db) { imagecache::storeEntry(db, key, entry); };
    co_await s->db.run(std::move(store));

    if (++s->insertsSinceCleanUp >= s->options.cleanUpEveryInserts) {
      s->insertsSinceCleanUp = 0;
      cleanUpOn(s).detach();
    }
    settle(s, key, CachedFile{path, req.url, size, false}, {});
  } catch (...) {
    settle(s, req.key, std::nullopt, std::current_exception());
  }
}

Task<CachedFile> getFileOn(std::shared_ptr<State> s, FileRequest req, CancelToken cancel) {
  cancel.throwIfCancelled();
  if (req.key.empty()) req.key = req.url;
  if (!isWebAddress(req.url)) throw MediaHttpError("not an http or https address: " + req.url);
  Completer<CachedFile> done;
  auto result = done.task();
  auto& waiters = s->inflight[req.key];
  const bool first = waiters.empty();
  waiters.push_back(done);
  if (first) fetchAndStore(s, std::move(req)).detach();
  auto waited = withCancel(std::move(result), cancel);
  co_return co_await std::move(waited);
}

Task<std::optional<CachedFile>> fromCacheOn(std::shared_ptr<State> s, std::string key) {
  co_await ensureOpen(s);
  const std::string dir = s->options.directory;
  const std::int64_t freshAfter = s->freshAfter();
  const std::int64_t now = s->now();
  auto lookup = [dir, key, freshAfter, now](sqlite3* db) {
    return imagecache::lookupAndTouch(db, dir, key, freshAfter, now);
  };
  std::optional<imagecache::IndexEntry> found = co_await s->db.run(std::move(lookup));
  if (!found) co_return std::nullopt;
  co_return CachedFile{dir + "/" + found->file, found->url, found->size, true};
}

Task<bool> removeOn(std::shared_ptr<State> s, std::string key) {
  co_await ensureOpen(s);
  auto remove = [key](sqlite3* db) { return imagecache::removeEntry(db, key); };
  std::optional<std::string> file = co_await s->db.run(std::move(remove));
  if (!file) co_return false;
  auto unlinkJob = [path = s->options.directory + "/" + *file] { g_unlink(path.c_str()); };
  co_await runOnWorker(std::move(unlinkJob));
  co_return true;
}

Task<std::int64_t> cleanUpOn(std::shared_ptr<State> s) {
  co_await ensureOpen(s);
  if (s->cleaning) co_return 0;  // one pass sequence at a time
  s->cleaning = true;
  FlagReset reset{s->cleaning};
  std::int64_t removed = 0;
  for (;;) {
    const std::int64_t staleBefore = s->freshAfter();
    const std::int64_t maxObjects = s->options.maxObjects;
    const int batch = s->options.evictionBatch;
    auto evictJob = [staleBefore, maxObjects, batch](sqlite3* db) {
      return imagecache::evict(db, staleBefore, maxObjects, batch);
    };
    imagecache::EvictionPass pass = co_await s->db.run(std::move(evictJob));
    removed += static_cast<std::int64_t>(pass.files.size());
    const bool more = pass.more;
    auto unlinkJob = [dir = s->options.directory, files = std::move(pass.files)] {
      for (const auto& f : files) g_unlink((dir + "/" + f).c_str());
    };
    co_await runOnWorker(std::move(unlinkJob));
    if (!more) break;
  }
  co_return removed;
}

Task<std::int64_t> countOn(std::shared_ptr<State> s) {
  co_await ensureOpen(s);
  auto job = [](sqlite3* db) { return imagecache::entryCount(db); };
  co_return co_await s->db.run(std::move(job));
}

Task<void> closeOn(std::shared_ptr<State> s) {
  if (s->open == State::Open::opening) {
    // Closing behind a half-done open would leave it marked open with no handle.
    try {
      auto opened = ensureOpen(s);
      co_await std::move(opened);
    } catch (const std::exception&) {
    }
  }
  // Marked first: a request made meanwhile queues its open behind this close.
  s->open = State::Open::closed;
  auto close = s->db.close();
  co_await std::move(close);
}

}  // namespace

ImageCacheManager::ImageCacheManager(ImageCacheOptions options)
    : state_(std::make_shared<State>(std::move(options))) {}

ImageCacheManager::~ImageCacheManager() = default;

Task<CachedFile> ImageCacheManager::getFile(FileRequest request, CancelToken cancel) {
  return getFileOn(state_, std::move(request), std::move(cancel));
}

Task<std::optional<CachedFile>> ImageCacheManager::getFileFromCache(std::string key) {
  return fromCacheOn(state_, std::move(key));
}

Task<bool> ImageCacheManager::removeFile(std::string key) {
  return removeOn(state_, std::move(key));
}

Task<std::int64_t> ImageCacheManager::cleanUp() { return cleanUpOn(state_); }

Task<std::int64_t> ImageCacheManager::objectCount() { return countOn(state_); }

Task<void> ImageCacheManager::close() { return closeOn(state_); }

const ImageCacheOptions& ImageCacheManager::options() const { return state_->options; }

MediaHttp& ImageCacheManager::http() { return state_->http; }

std::shared_ptr<ImageCacheManager> imageCacheManager() {
  auto& cache = processCache();
  if (!cache) {
    ImageCacheOptions options;
    options.directory = dataDirectory() + "/" + kCacheFolder;
    cache = std::make_shared<ImageCacheManager>(std::move(options));
  }
  return cache;
}

void setImageCacheManager(std::shared_ptr<ImageCacheManager> manager) {
  processCache() = std::move(manager);
}

Task<void> closeImageCacheManager() {
  std::shared_ptr<ImageCacheManager> cache = processCache();
  if (!cache) co_return;
  auto close = cache->close();
  co_await std::move(close);
}

}  // namespace core
