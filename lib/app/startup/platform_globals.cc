#include "app/startup/platform_globals.h"

#include <glib.h>

#include <memory>

#include "core/session/session.h"

namespace app {

std::string executablePath;
bool isDesktop = false;

namespace {
constexpr const char* kPlatform = "linux";
constexpr const char* kSelfExe = "/proc/self/exe";
}  // namespace

void initPlatformGlobals() {
  core::platformName = kPlatform;
  std::unique_ptr<char, decltype(&g_free)> path(g_file_read_link(kSelfExe, nullptr), g_free);
  executablePath = path ? path.get() : "";
  isDesktop = true;
}

}  // namespace app
