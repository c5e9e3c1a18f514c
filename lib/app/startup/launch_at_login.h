// Launch at login: start-up registers what would be started (name, program, arguments);
// switching it on is a user setting, so nothing is written here.
#pragma once

#include <string>
#include <vector>

namespace app {

struct LaunchAtLoginEntry {
  std::string appName;
  std::string appPath;
  std::vector<std::string> arguments;
};

void setupLaunchAtLogin(LaunchAtLoginEntry entry);
// The registered entry; empty names before setup.
const LaunchAtLoginEntry& launchAtLoginEntry();

}  // namespace app
