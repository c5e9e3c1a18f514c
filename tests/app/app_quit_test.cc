// Closing the stores on the way out: what was still pending is on disk and no log is left.
#include "app/startup/app_quit.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/imagecache/image_cache.h"
#include "core/store/db_util.h"
#include "core/store/table_creator.h"
#include "tests/app/app_test_env.h"

namespace {

std::int64_t sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AppQuitTest : public apptest::AppTest {
 protected:
  void TearDown() override {
    core::setImageCacheManager(nullptr);
    AppTest::TearDown();
  }
};

TEST_F(AppQuitTest, ClosingTheStoresWritesWhatWasPendingAndLeavesNoLog) {
  const std::string data = core::dataDirectory();
  auto prefs = openDefaultPreferences();
  ASSERT_TRUE(core::blockOn(core::ensureTables(core::TableCreator())));
  core::blockOn(core::DBUtil::instance().openChatDb());
  ASSERT_TRUE(core::DBUtil::instance().isOpen());
  core::ImageCacheOptions options;
  options.directory = data + "/image_cache";
  auto images = std::make_shared<core::ImageCacheManager>(std::move(options));
  core::setImageCacheManager(images);
  ASSERT_EQ(core::blockOn(images->objectCount()), 0);  // the index is open

  // Started and not waited for, as the app's own writes are.
  prefs->setString("quitProbe", "written");
  const std::string answer(64 * 1024, 'x');
  core::DBUtil::instance().cacheStore("getConversationList", answer).detach();

  core::blockOn(app::closeStores());

  EXPECT_FALSE(core::DBUtil::instance().isOpen());
  EXPECT_NE(readFile(prefs->path()).find("\"quitProbe\""), std::string::npos);
  EXPECT_EQ(sizeOf(data + "/chat.db-wal"), 0);
  EXPECT_EQ(sizeOf(data + "/image_cache/index.db-wal"), 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data + "/chat.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT length(data) FROM cache_hash WHERE type = ?", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  sqlite3_bind_text(stmt, 1, "getConversationList", -1, SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(stmt, 0), static_cast<std::int64_t>(answer.size()));
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // A later request opens the index again.
  EXPECT_EQ(core::blockOn(images->objectCount()), 0);
}

}  // namespace
