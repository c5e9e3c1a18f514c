// The preference step of the start-up: chat.db for the response cache, the preferences
// store, the stored session token, gifAvatarStatic, then three background starts (the
// address book, the upload limits, the media bases).
#pragma once

#include <string>

#include "core/async/task.h"

namespace app {

// Read into the kit's flag (ui::gifAvatarStatic), false when absent.
inline constexpr const char* kGifAvatarStaticKey = "gifAvatarStatic";

// Returns when its own awaited steps are done; the background starts may still run.
core::Task<void> loadStartupPreferences();

// GET v1/misc/setting and v1/misc/configure-distribution on the JSON client; the body,
// "" on any error (which is logged).
core::Task<std::string> fetchAppSettings();
core::Task<std::string> fetchConfigureDistribution();

}  // namespace app
