#include "features/files/object_store_region.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "core/async/clock.h"
#include "core/config/settings.h"
#include "core/text/json_text.h"
#include "features/files/object_store_error.h"
#include "features/files/object_store_http.h"

namespace files {

namespace {

// When the answer gives no time-to-live.
constexpr auto kDefaultRegionTtl = std::chrono::hours(24);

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

std::string hostUrlOf(const std::string& domain) {
  if (domain.find("://") != std::string::npos) return trimTrailingSlashes(domain);
  return "https://" + trimTrailingSlashes(domain);
}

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

  const auto doc = core::parseJson(response.body);
  const nlohmann::json* domains = nullptr;
  std::int64_t ttlSeconds = -1;
  if (doc.is_object() && doc.contains("hosts") && doc["hosts"].is_array() &&
      !doc["hosts"].empty() && doc["hosts"][0].is_object()) {
    const auto& region = doc["hosts"][0];
    if (region.contains("ttl") && region["ttl"].is_number_integer()) {
      ttlSeconds = region["ttl"].get<std::int64_t>();
    }
    if (region.contains("up") && region["up"].is_object() && region["up"].contains("domains") &&
        region["up"]["domains"].is_array()) {
      domains = &region["up"]["domains"];
    }
  }
  if (!domains || domains->empty() || !(*domains)[0].is_string() ||
      (*domains)[0].get<std::string>().empty()) {
    throw ObjectStoreError("the region query named no upload host for bucket " + token.bucket);
  }
  const std::string host = hostUrlOf((*domains)[0].get<std::string>());
  const core::Clock::duration ttl = ttlSeconds > 0
                                        ? core::Clock::duration(std::chrono::seconds(ttlSeconds))
                                        : core::Clock::duration(kDefaultRegionTtl);
  regionCache()[cacheKey] = CachedRegion{host, core::clock().now() + ttl};
  co_return host;
}

}  // namespace files
