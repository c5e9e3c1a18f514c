#include "features/files/file_storage.h"

#include <gio/gio.h>

#include "core/log/log.h"
#include "core/prefs/preferences.h"

namespace files {

namespace {

constexpr const char* kOpenedExtensions[] = {".doc", ".docx", ".xls", ".xlsx", ".csv",
                                             ".txt", ".mp3",  ".mp4", ".pdf"};

void launchWithGio(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) g_clear_error(&error);
      },
      nullptr);
}

UriLauncher& launcher() {
  static UriLauncher current = launchWithGio;
  return current;
}

}  // namespace

std::optional<std::string> readFileStoragePath() {
  auto store = core::preferencesStore();
  if (!store) return std::nullopt;
  return store->getString(kFileStoragePathKey);
}

bool opensWithSystemApp(const std::string& path) {
  for (const std::string extension : kOpenedExtensions) {
    if (path.size() >= extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

void launchPath(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    core::appLog("[files] cannot open " + path + ": " + error->message);
    g_clear_error(&error);
    return;
  }
  const std::string text(uri);
  g_free(uri);
  launcher()(text);
}

}  // namespace

void openWithSystemApp(const std::string& path) {
  if (opensWithSystemApp(path)) launchPath(path);
}

void openFolder(const std::string& path) {
  if (path.empty() || !g_path_is_absolute(path.c_str()) ||
      !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    return;
  }
  launchPath(path);
}

UriLauncher setUriLauncher(UriLauncher next) {
  UriLauncher previous = launcher();
  launcher() = next ? std::move(next) : UriLauncher(launchWithGio);
  return previous;
}

}  // namespace files
