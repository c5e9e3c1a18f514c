#include "app/startup/package_info.h"

#include "core/session/session.h"

#ifndef LARKBAY_BUILD_NUMBER
#define LARKBAY_BUILD_NUMBER "1"
#endif

namespace app {

namespace {
constexpr const char* kAppName = "larkbay";
constexpr const char* kPackageName = "com.qiaolink.app";
}  // namespace

core::Task<PackageInfo> readPackageInfo() {
  co_return PackageInfo{kAppName, kPackageName, core::packageVersion(), LARKBAY_BUILD_NUMBER};
}

}  // namespace app
