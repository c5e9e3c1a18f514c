// chat.db at start-up: the table check, damaged files and files in use.
#include "core/store/table_creator.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/store/db_util.h"
#include "tests/core/async/log_capture.h"
#include "tests/core/store/cache_db.h"
#include "tests/support/loop.h"

namespace {

namespace fs = std::filesystem;
using cachetest::Peek;
using core::blockOn;

// True if some line contains part. It suits log lines whose remaining text the test does not want
// to fix.
bool anyLineHas(const std::vector<std::string>& all, const std::string& part) {
  for (const auto& line : all) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Runs the start-up table check on a path in a directory of its own. path_ is initialized from
// dir_ and must stay declared after it.
class TableCreatorTest : public ::testing::Test {
 protected:
  // DBUtil is one instance shared by all tests in the process. Closing it here, before dir_ is
  // destroyed, keeps the next test from finding it open on this test's file.
  void TearDown() override { blockOn(core::DBUtil::instance().close()); }

  // Runs `step` and returns the lines it logged.
  std::vector<std::string> printed(const std::function<void()>& step) {
    // The capture lasts for this call alone, so lines logged by other steps of a test do not end
    // up in the result.
    testsupport::LogCapture log;
    step();
    return log.lines();
  }
  bool ensure() { return blockOn(core::ensureTables(core::TableCreator(path_))); }

  testsupport::TempDir dir_;
  const std::string path_ = dir_.file("chat.db");
};

TEST_F(TableCreatorTest, FirstStartCreatesTheTableAndTheSecondFindsIt) {
  bool complete = false;
  auto first = printed([&] { complete = ensure(); });
  EXPECT_TRUE(complete);
  EXPECT_EQ(first,
            (std::vector<std::string>{"noCreateTables:[cache_hash]", "db created version is 1",
                                      "db补完表已打开", "db已关闭"}));
  // The creator's handle is closed: the last connection of a WAL file removes its -wal.
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  {
    // The inner scope ends this connection before the second check runs, so that check does not
    // share the file with it.
    Peek peek(path_);
    EXPECT_EQ(peek.tables(), std::vector<std::string>{"cache_hash"});
    EXPECT_EQ(peek.integer("PRAGMA user_version"), 1);
    EXPECT_EQ(peek.textOf("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(peek.integer("SELECT count(*) FROM cache_hash"), 0);
  }

  auto second = printed([&] { complete = ensure(); });
  EXPECT_TRUE(complete);
  EXPECT_EQ(second,
            (std::vector<std::string>{"noCreateTables:[]", "表都存在，db已打开", "db已关闭"}));
}

// Runs two kinds of damage through two entry points, four combinations in all. In each, the
// damaged bytes must survive under .corrupt and a working database must take the original path.
TEST_F(TableCreatorTest, ADamagedFileIsMovedAsideAndReplaced) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"not a database",
       [](const std::string& path) { cachetest::writeFile(path, std::string(4096, 'x')); }},
      {"damaged schema page",
       [](const std::string& path) {
         {
           // Closed by the inner scope before the file is read back as plain bytes.
           Peek made(path);
           sqlite3_exec(made.db(), "CREATE TABLE cache_hash (id INTEGER, type TEXT, data BLOB)",
                        nullptr, nullptr, nullptr);
         }
         std::string bytes = cachetest::readFile(path);
         // An ASSERT inside a lambda leaves just the lambda, so on failure the loop below would go
         // on with an undamaged file.
         ASSERT_GE(bytes.size(), 4096u);
         // The first 100 bytes are SQLite's file header. They are left intact, so the file still
         // passes for a database and the damage shows up when the schema page is read.
         for (std::size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
         cachetest::writeFile(path, bytes);
       }},
  };
  // Both ways in: the table check at start-up, and DBUtil on its own.
  const std::vector<std::pair<const char*, std::function<bool()>>> entries = {
      {"ensureTables", [this] { return ensure(); }},
      {"openChatDb",
       [this] {
         blockOn(core::DBUtil::instance().openChatDb(path_));
         return core::DBUtil::instance().isOpen();
       }},
  };
  for (const auto& c : cases) {
    for (const auto& [entry, opener] : entries) {
      const auto& open = opener;  // clang 14 cannot capture a structured binding
      SCOPED_TRACE(std::string(c.name) + " via " + entry);
      // Closes what the previous combination opened before its files are removed, since DBUtil
      // would otherwise keep using a deleted file.
      blockOn(core::DBUtil::instance().close());
      // Side files and earlier .corrupt copies go too, so a copy found later must come from this
      // combination.
      for (const char* suffix : {"", "-wal", "-shm", ".corrupt", ".corrupt-wal", ".corrupt-shm"}) {
        fs::remove(path_ + suffix);
      }
      c.make(path_);
      // Read before opening, to compare with the moved file byte for byte.
      const std::string damaged = cachetest::readFile(path_);

      bool ok = false;
      auto out = printed([&] { ok = open(); });
      EXPECT_TRUE(ok);
      EXPECT_TRUE(anyLineHas(out, "chat.db 已损坏")) << testing::PrintToString(out);
      EXPECT_EQ(cachetest::readFile(path_ + ".corrupt"), damaged);

      // A fresh, usable file with the table.
      blockOn(core::DBUtil::instance().openChatDb(path_));
      // After ensureTables this is DBUtil's first open of the new file; in the other case it has
      // been opened already.
      ASSERT_TRUE(core::DBUtil::instance().isOpen());
      blockOn(core::DBUtil::instance().cacheInsert("k", "v"));
      EXPECT_EQ(blockOn(core::DBUtil::instance().cacheQuery("k")).size(), 1u);
    }
  }
}

TEST_F(TableCreatorTest, AFileInUseIsLeftAloneAndTheAppRunsWithoutTheCache) {
  // Another instance holds the file locked in the middle of a write.
  Peek other(path_);
  // BEGIN EXCLUSIVE has no COMMIT here, so the lock and the unfinished insert last until the
  // COMMIT near the end of the test.
  ASSERT_EQ(
      sqlite3_exec(other.db(),
                   "CREATE TABLE cache_hash (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT, "
                   "data BLOB); BEGIN EXCLUSIVE; INSERT INTO cache_hash (type, data) "
                   "VALUES ('k', x'01')",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);

  // Starts out true, so the false expected below has to come from ensure().
  bool complete = true;
  auto check = printed([&] { complete = ensure(); });
  EXPECT_FALSE(complete);
  ASSERT_FALSE(check.empty());
  EXPECT_EQ(check.front(), "CreateTables init Error database is locked");

  auto open = printed([this] { blockOn(core::DBUtil::instance().openChatDb(path_)); });
  EXPECT_FALSE(core::DBUtil::instance().isOpen());
  EXPECT_EQ(open, std::vector<std::string>{"DBUtil open() Error database is locked"});
  // With no open database a query throws instead of returning an empty result, so callers can tell
  // the two apart.
  EXPECT_THROW(blockOn(core::DBUtil::instance().cacheQuery("k")), core::DbError);

  // A locked file must not be taken for a damaged one. Moving it aside would pull the database
  // away from the connection that is writing to it.
  EXPECT_FALSE(fs::exists(path_ + ".corrupt"));
  ASSERT_EQ(sqlite3_exec(other.db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(other.integer("SELECT count(*) FROM cache_hash"), 1) << "the other write survives";
}

TEST_F(TableCreatorTest, AFolderThatDoesNotExistIsReportedAndStartUpGoesOn) {
  const std::string missing = dir_.file("gone/chat.db");
  bool complete = true;
  auto out = printed([&] { complete = blockOn(core::ensureTables(core::TableCreator(missing))); });
  EXPECT_FALSE(complete);
  ASSERT_FALSE(out.empty());
  // rfind with position 0 can match at the very start alone, which makes this a prefix test. The
  // rest of the line is SQLite's message and is left open.
  EXPECT_EQ(out.front().rfind("CreateTables init Error ", 0), 0u) << out.front();
  // The missing folder is not created as a side effect of the failed open.
  EXPECT_FALSE(fs::exists(dir_.file("gone")));
}

}  // namespace
