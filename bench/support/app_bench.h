// Start-up shared by the benchmarks that build the application's own views.
#pragma once

#include <cstdlib>

#include "bench/support/frame_timing.h"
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

}  // namespace benchsupport
