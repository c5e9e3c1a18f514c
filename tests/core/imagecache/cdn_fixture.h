// A stand-in CDN for the image cache tests: answers only requests that carry the Referer.
#pragma once

#include <string>

#include "core/config/settings.h"
#include "tests/support/standin_service.h"

namespace testsupport {

inline constexpr const char* kTestWebOrigin = "https://www.larkbay.test";

// Serves `body` at `path` to requests whose Referer is the web origin, 403 to others.
inline void serveWithReferer(standin::StandinService& cdn, const std::string& path,
                             std::string body, const std::string& type = "image/png") {
  cdn.on("GET", path, [body = std::move(body), type](const standin::RecordedRequest& r) {
    if (r.header("referer") != kTestWebOrigin) return standin::Reply{403, "text/plain", "no"};
    return standin::Reply{200, type, body};
  });
}

// Points the settings' web origin and image base at the stand-in; restores them at the end.
class CdnSettings {
 public:
  explicit CdnSettings(const standin::StandinService& cdn) : saved_(core::settings()) {
    core::Settings s = saved_;
    s.webSiteOrigin = kTestWebOrigin;
    s.imageCdnBase = cdn.baseUrl();
    core::setSettings(s);
  }
  ~CdnSettings() { core::setSettings(saved_); }

 private:
  core::Settings saved_;
};

}  // namespace testsupport
