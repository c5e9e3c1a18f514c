// The image cache's index across runs that are killed: its write-ahead log must not grow by
// each run's writes. Each run is this program again, in child mode, killed by SIGKILL once it
// has used every cached object (a use rewrites the object's row).
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <string>

#include "core/async/launch.h"
#include "core/imagecache/cache_index.h"
#include "core/imagecache/image_cache.h"
#include "core/store/db_worker.h"
#include "tests/support/loop.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kChildDirEnv = "LARKBAY_INDEX_WAL_CHILD_DIR";
constexpr int kObjects = 200;
constexpr int kRuns = 10;
constexpr auto kRunLimit = 60s;

std::string keyOf(int i) { return "https://cdn.larkbay.test/i/" + std::to_string(i) + ".png"; }

std::int64_t fileSize(const std::string& path) {
  GStatBuf st{};
  return g_stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// An index of kObjects rows, each with its file, as a run that downloaded them leaves it.
void seedIndex(const std::string& dir) {
  ASSERT_EQ(g_mkdir_with_parents(dir.c_str(), 0700), 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/index.db").c_str(), &db), SQLITE_OK);
  core::imagecache::createIndex(db);
  const std::int64_t now = g_get_real_time() / 1000;
  for (int i = 0; i < kObjects; ++i) {
    const std::string name = "object" + std::to_string(i);
    ASSERT_TRUE(g_file_set_contents((dir + "/" + name).c_str(), "PNG", 3, nullptr));
    core::imagecache::storeEntry(db, keyOf(i), {name, keyOf(i), 3, now});
  }
  sqlite3_close(db);
}

// The child: one run that uses every object, then dies without closing anything.
[[noreturn]] void useEveryObjectThenDie(const std::string& dir) {
  core::ImageCacheOptions options;
  options.directory = dir;
  auto cache = std::make_shared<core::ImageCacheManager>(std::move(options));
  for (int i = 0; i < kObjects; ++i) {
    if (!core::blockOn(cache->getFileFromCache(keyOf(i)))) _exit(2);
  }
  raise(SIGKILL);
  _exit(3);
}

// Runs this test again as a child in `dir`; true when it was killed by SIGKILL.
bool runKilledChild(const std::string& dir) {
  const std::string filter =
      std::string("--gtest_filter=") +
      ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(launcher, kChildDirEnv, dir.c_str(), TRUE);
  GError* error = nullptr;
  GSubprocess* child =
      g_subprocess_launcher_spawn(launcher, &error, "/proc/self/exe", filter.c_str(), nullptr);
  g_object_unref(launcher);
  if (!child) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return false;
  }
  bool ended = false;
  g_subprocess_wait_async(
      child, nullptr,
      [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &ended);
  const bool inTime = testsupport::runLoopUntil([&] { return ended; }, kRunLimit);
  if (!inTime) g_subprocess_force_exit(child);
  const bool killed =
      inTime && g_subprocess_get_if_signaled(child) && g_subprocess_get_term_sig(child) == SIGKILL;
  if (!inTime) testsupport::runLoopUntil([&] { return ended; });
  g_object_unref(child);
  return killed;
}

TEST(ImageCacheIndexWal, StaysBoundedAcrossRunsEndedBySigkill) {
  if (const char* childDir = g_getenv(kChildDirEnv)) useEveryObjectThenDie(childDir);

  testsupport::TempDir dir;
  const std::string cache = dir.file("cache");
  seedIndex(cache);
  const std::string wal = cache + "/index.db-wal";

  ASSERT_TRUE(runKilledChild(cache));
  const std::int64_t oneRun = fileSize(wal);
  ASSERT_GT(oneRun, 0) << "the run wrote to the index and was killed before closing it";
  for (int run = 1; run < kRuns; ++run) ASSERT_TRUE(runKilledChild(cache)) << "run " << run;
  const std::int64_t afterAll = fileSize(wal);
  const std::int64_t database = fileSize(cache + "/index.db");
  RecordProperty("walAfterOneRun", std::to_string(oneRun));
  RecordProperty("walAfterAllRuns", std::to_string(afterAll));
  RecordProperty("database", std::to_string(database));
  // Each open folds what the killed run before it left, so only the last run's writes remain.
  EXPECT_LT(afterAll, 2 * oneRun) << "one run " << oneRun << ", database " << database;
  EXPECT_LE(afterAll, core::kWalCheckpointBytes + oneRun);

  // Ten kills left the index whole.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("cache/index.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(core::imagecache::entryCount(db), kObjects);
  sqlite3_close(db);
}

}  // namespace
