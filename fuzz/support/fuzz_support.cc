#include "support/fuzz_support.h"

#include <glib.h>
#include <google/protobuf/stubs/logging.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/config/settings.h"
#include "core/log/log.h"

namespace fuzz {

namespace {

std::string gScratch;

}  // namespace

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  // Memory-backed when there is one: the file targets write a file per input.
  if (g_file_test("/dev/shm", G_FILE_TEST_IS_DIR)) g_setenv("TMPDIR", "/dev/shm", TRUE);
  gchar* dir = g_dir_make_tmp("larkbay-fuzz-XXXXXX", nullptr);
  if (!dir) std::abort();
  gScratch = dir;
  g_free(dir);
  g_setenv("XDG_DATA_HOME", (gScratch + "/data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (gScratch + "/config").c_str(), TRUE);
  core::setAppLogSink([](std::string_view) {});
  // The runtime's own complaints (a text field with broken UTF-8) would be one line per input;
  // the targets check the texts themselves.
  google::protobuf::SetLogHandler(nullptr);
  // Diagnostics go through the log sink above; anything else written to standard output
  // once per input would only slow the targets (libFuzzer reports on standard error).
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  auto noEnv = [](const char*) -> const char* { return nullptr; };
  auto noWarn = [](const std::string&) {};
  core::setSettings(core::loadSettings(std::nullopt, noEnv, noWarn));
}

void drainMainLoop(int maxRounds) {
  for (int i = 0; i < maxRounds && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

const std::string& scratchDir() { return gScratch; }

void writeFileOrDie(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
