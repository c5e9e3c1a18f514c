#include "app/startup/launch_at_login.h"

namespace app {

namespace {
LaunchAtLoginEntry& entry() {
  static LaunchAtLoginEntry e;
  return e;
}
}  // namespace

void setupLaunchAtLogin(LaunchAtLoginEntry e) { entry() = std::move(e); }

const LaunchAtLoginEntry& launchAtLoginEntry() { return entry(); }

}  // namespace app
