// The application's package information: names, version and build number.
#pragma once

#include <string>

#include "core/async/task.h"

namespace app {

struct PackageInfo {
  std::string appName;
  std::string packageName;
  std::string version;
  std::string buildNumber;
};

core::Task<PackageInfo> readPackageInfo();

}  // namespace app
