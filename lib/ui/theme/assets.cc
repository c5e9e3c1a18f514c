#include "ui/theme/assets.h"

#include <glib.h>

#include <memory>

namespace ui {

namespace {
constexpr const char* kAssetDirEnv = "LARKBAY_ASSET_DIR";
constexpr const char* kSelfExe = "/proc/self/exe";
}  // namespace

std::string assetDirectory() {
  if (const char* dir = g_getenv(kAssetDirEnv); dir && *dir) return dir;
  static const std::string besideProgram = [] {
    std::unique_ptr<char, decltype(&g_free)> exe(g_file_read_link(kSelfExe, nullptr), g_free);
    if (!exe) return std::string("assets");
    std::unique_ptr<char, decltype(&g_free)> dir(g_path_get_dirname(exe.get()), g_free);
    return std::string(dir.get()) + "/assets";
  }();
  return besideProgram;
}

std::string assetPath(const std::string& relative) { return assetDirectory() + "/" + relative; }

}  // namespace ui
