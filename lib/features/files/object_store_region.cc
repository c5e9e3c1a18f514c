#include "features/files/object_store_region.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>

#include "core/async/clock.h"
#include "core/config/settings.h"
#include "features/files/object_store_answers.h"
#include "features/files/object_store_error.h"
#include "features/files/object_store_http.h"

namespace files {

namespace {

// When the answer gives no time-to-live.
constexpr auto kDefaultRegionTtl = std::chrono::hours(24);
constexpr std::int64_t kMaxRegionTtlSeconds = 30LL * 24 * 3600;

struct CachedRegion {
  std::string host;
  core::Clock::time_point expires;
};

std::map<std::string, CachedRegion>& regionCache() {
  static std::map<std::string, CachedRegion> cache;
  return cache;
}

std::string trimTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string escape(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace

void clearRegionCache() { regionCache().clear(); }

core::Task<std::string> uploadHostFor(UploadTokenInfo token, core::CancelToken cancel) {
  const core::Settings& s = core::settings();
  if (!s.objectStoreUploadHost.empty()) co_return trimTrailingSlashes(s.objectStoreUploadHost);

  const std::string cacheKey = token.accessKey + "\n" + token.bucket;
  const auto now = core::clock().now();
  if (auto it = regionCache().find(cacheKey);
      it != regionCache().end() && it->second.expires > now) {
    co_return it->second.host;
  }

  StoreRequest request;
  request.method = "GET";
  request.url = trimTrailingSlashes(s.objectStoreRegionHost) +
                "/v4/query?ak=" + escape(token.accessKey) + "&bucket=" + escape(token.bucket);
  StoreResponse response = co_await sendToStore(std::move(request), cancel);
  if (response.status < 200 || response.status > 299)
    throwStoreStatus("the region query", response);

  const auto answer = readRegionAnswer(response.body);
  if (!answer) {
    throw ObjectStoreError("the region query named no upload host for bucket " + token.bucket);
  }
  // A longer time-to-live would overflow the clock's nanoseconds.
  const core::Clock::duration ttl = answer->ttlSeconds
                                        ? core::Clock::duration(std::chrono::seconds(
                                              std::min(*answer->ttlSeconds, kMaxRegionTtlSeconds)))
                                        : core::Clock::duration(kDefaultRegionTtl);
  const std::string host = answer->host;
  regionCache()[cacheKey] = CachedRegion{host, core::clock().now() + ttl};
  co_return host;
}

}  // namespace files
