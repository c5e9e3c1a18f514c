#include "tests/support/loop.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace testsupport {

namespace {
bool gDisplay = false;
}

void setHaveDisplay(bool v) { gDisplay = v; }
bool haveDisplay() { return gDisplay; }

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

void drainLoop(int maxRounds) {
  for (int i = 0; i < maxRounds && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

namespace {
void removeTree(const std::string& path) {
  GDir* dir = g_dir_open(path.c_str(), 0, nullptr);
  if (dir) {
    while (const char* name = g_dir_read_name(dir)) {
      std::string child = path + "/" + name;
      if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) &&
          !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        removeTree(child);
      } else {
        g_unlink(child.c_str());
      }
    }
    g_dir_close(dir);
  }
  g_rmdir(path.c_str());
}
}  // namespace

TempDir::TempDir() {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("larkbay-test-XXXXXX", &error);
  if (!dir) {
    std::string msg = error ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("cannot make a temporary folder: " + msg);
  }
  path_ = dir;
  g_free(dir);
}

TempDir::~TempDir() { removeTree(path_); }

}  // namespace testsupport
