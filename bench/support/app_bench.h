// Start-up shared by the benchmarks that build the application's own views.
#pragma once

#include <cstdlib>
#include <string>

#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"

namespace benchsupport {

// GTK and gtkmm, the assets of this build (unless LARKBAY_ASSET_DIR says otherwise) and the
// version the requests carry; false without a display.
inline bool initAppBench(int& argc, char**& argv, const char* assetDir) {
  if (!initGtk(argc, argv)) return false;
  setenv("LARKBAY_ASSET_DIR", assetDir, 0);
  core::appVersion = core::packageVersion();
  return true;
}

// Requests and pictures go to the stand-in at `baseUrl`, with a signed-in session.
inline void useStandin(const std::string& baseUrl) {
  core::Settings s = core::settings();
  s.chatApiBase = baseUrl;
  s.imageCdnBase = baseUrl + "cdn/image/";
  core::setSettings(s);
  core::resetCdnBases();
  core::ApiClient::instance().reloadBases();
  core::saveSessionToken("bench-token");
}

}  // namespace benchsupport
