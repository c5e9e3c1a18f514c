// Whether a status-notifier host on the session bus really shows an item of this process:
// both watchers are asked at once, without starting them; the first true answer wins and
// the whole check gives up after kStatusNotifierCheckLimit. Never fails: every error,
// a missing bus or watcher, and the time limit all answer false.
#pragma once

#include <chrono>

#include "core/async/task.h"

namespace app {

inline constexpr auto kStatusNotifierCheckLimit = std::chrono::seconds(2);
inline constexpr const char* kKdeWatcher = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kCanonicalWatcher = "com.canonical.StatusNotifierWatcher";

core::Task<bool> isStatusNotifierHostRegistered();

}  // namespace app
