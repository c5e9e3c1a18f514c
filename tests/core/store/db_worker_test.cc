// DbWorker with a real SQLite file.
#include "core/store/db_worker.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/async/launch.h"
#include "tests/support/loop.h"

namespace {

// Text with a number appended (avoids a g++ 12 -Wrestrict false positive on "x" + to_string).
std::string tag(const char* text, long long n) {
  std::string s(text);
  s += std::to_string(n);
  return s;
}

// Runs one or more statements and discards any rows. checkSqlite gets the handle along with the
// code, so the DbError it throws can carry SQLite's own message, which the error test below looks
// for.
void exec(sqlite3* db, const std::string& sql) {
  core::checkSqlite(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
}

// Inserts one row through a bound statement and returns its rowid. In a table just made from
// kCreateTable the first call returns 1, which several tests below rely on.
std::int64_t insertRow(sqlite3* db, const std::string& type, const std::string& data) {
  sqlite3_stmt* stmt = nullptr;
  core::checkSqlite(db, sqlite3_prepare_v2(db, "INSERT INTO cache_hash (type, data) VALUES (?, ?)",
                                           -1, &stmt, nullptr));
  // The length -1 makes SQLite stop at the first NUL in type, whereas the blob below is bound with
  // its size and keeps zero bytes. SQLITE_TRANSIENT makes SQLite copy both values.
  sqlite3_bind_text(stmt, 1, type.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(stmt, 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  // Finalized before the code is checked, because checkSqlite may throw and the statement would
  // then leak and keep the connection from closing. On success rc is SQLITE_DONE, not SQLITE_OK.
  sqlite3_finalize(stmt);
  core::checkSqlite(db, rc);
  return sqlite3_last_insert_rowid(db);
}

// Returns the type column in insertion order, since AUTOINCREMENT ids only grow. Its signature
// fits DbWorker::run, so tests pass &readTypes as a job and also call it directly on a connection
// of their own.
std::vector<std::string> readTypes(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  core::checkSqlite(
      db, sqlite3_prepare_v2(db, "SELECT type FROM cache_hash ORDER BY id", -1, &stmt, nullptr));
  std::vector<std::string> types;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    // Copied into a string at once, because the next step invalidates the pointer SQLite returns.
    // The column is NOT NULL, so the pointer is not null for a stored row.
    types.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  sqlite3_finalize(stmt);
  return types;
}

constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS cache_hash (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "type TEXT(100) NOT NULL, data BLOB NOT NULL)";

// Gives each test its own directory and worker. db_ is declared after dir_ and so is destroyed
// first, while the directory object still exists.
class DbWorkerTest : public ::testing::Test {
 protected:
  // Waits for the open and for the table before it returns, so a test can queue inserts straight
  // away. IF NOT EXISTS lets it run on a file that already has the table.
  void openWithTable() {
    core::blockOn(db_.open(dir_.file("chat.db")));
    auto create = [](sqlite3* h) { exec(h, kCreateTable); };
    core::blockOn(db_.run(std::move(create)));
  }
  testsupport::TempDir dir_;
  core::DbWorker db_;
};

TEST_F(DbWorkerTest, RunsStatementsOnItsOwnThreadAgainstTheFile) {
  openWithTable();
  const auto mainThread = std::this_thread::get_id();
  auto insert = [](sqlite3* h) {
    // The explicit length 3 keeps the zero byte in the middle; built from the literal alone, the
    // string would end after one byte.
    insertRow(h, "getConversationList", std::string("\x01\x00\x02", 3));
    return std::this_thread::get_id();
  };
  auto where = core::blockOn(db_.run(std::move(insert)));
  auto again = core::blockOn(db_.run([](sqlite3*) { return std::this_thread::get_id(); }));
  EXPECT_NE(where, mainThread);
  EXPECT_EQ(where, again) << "one dedicated thread";

  // The worker is closed first, so what the second connection reads below comes from the file and
  // not from the worker's state.
  core::blockOn(db_.close());
  sqlite3* check = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("chat.db").c_str(), &check), SQLITE_OK);
  EXPECT_EQ(readTypes(check), std::vector<std::string>{"getConversationList"});
  sqlite3_close(check);
}

TEST_F(DbWorkerTest, TheFileAndItsWalAndShmAreOnlyTheUsers) {
  {
    // A database left readable by everyone by an older run is narrowed too.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("chat.db").c_str(), &old), SQLITE_OK);
    // WAL mode is recorded in the database file, so the worker later opens a file that is already
    // in that mode.
    exec(old, "PRAGMA journal_mode=WAL");
    sqlite3_close(old);
    ASSERT_EQ(chmod(dir_.file("chat.db").c_str(), 0644), 0);
  }
  openWithTable();
  auto wal = [](sqlite3* h) {
    exec(h, "PRAGMA journal_mode=WAL");
    insertRow(h, "t", "d");
  };
  core::blockOn(db_.run(std::move(wal)));
  // Checked while the worker is still open: SQLite removes the -wal and -shm files when the last
  // connection closes, and stat would then fail.
  for (const char* name : {"chat.db", "chat.db-wal", "chat.db-shm"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir_.file(name).c_str(), &st), 0) << name;
    // The mask drops the file type bits from st_mode and leaves the permissions, so 0600 means
    // read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }

  // The second half covers a file the worker creates itself, where there are no earlier
  // permissions to narrow.
  testsupport::TempDir fresh;
  core::DbWorker other;
  core::blockOn(other.open(fresh.file("chat.db")));
  struct stat st {};
  ASSERT_EQ(stat(fresh.file("chat.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  core::blockOn(other.close());
}

TEST_F(DbWorkerTest, JobsRunInTheOrderTheyWereQueued) {
  openWithTable();
  std::vector<core::LaunchedTask<std::int64_t>> inserts;
  for (int i = 0; i < 50; ++i) {
    // launch starts each task without waiting for it, so many jobs can be in the queue at once.
    // The loop index is captured by value because the job may run after the loop has moved on.
    inserts.push_back(
        core::launch(db_.run([i](sqlite3* h) { return insertRow(h, tag("key", i), "x"); })));
  }
  // This job is queued last, so with jobs run in order it sees all 50 rows, and blocking on it
  // means the inserts have run.
  auto types = core::blockOn(db_.run(&readTypes));
  ASSERT_EQ(types.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(types[i], tag("key", i));
  // The inserts have run on the worker thread, but their launched tasks finish on this thread's
  // loop. Draining it completes them before get() is called.
  testsupport::drainLoop();
  // Ids start at 1, so the job with i = 0 returns 1 and the one with i = 49 returns 50.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(inserts[i].get(), i + 1);
}

TEST_F(DbWorkerTest, ErrorsReachTheAwaiterAndTheWorkerGoesOn) {
  // The job ignores its handle, so the error must come from run itself and not from SQLite.
  EXPECT_THROW(core::blockOn(db_.run([](sqlite3*) { return 1; })), core::DbError)
      << "no handle before open()";
  try {
    // SQLite creates a missing file but not missing folders, hence SQLITE_CANTOPEN. The same
    // worker is opened again below, so a failed open must leave it usable.
    core::blockOn(db_.open(dir_.file("missing/folder/chat.db")));
    FAIL();
  } catch (const core::DbError& e) {
    EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
  }

  openWithTable();
  try {
    core::blockOn(db_.run([](sqlite3* h) { exec(h, "SELECT * FROM no_such_table"); }));
    FAIL();
  } catch (const core::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos);
  }
  // The failed SELECT added nothing and did not stop the worker, so this is the first row and gets
  // id 1.
  EXPECT_EQ(core::blockOn(db_.run([](sqlite3* h) { return insertRow(h, "ok", "1"); })), 1);
}

TEST_F(DbWorkerTest, ShutdownDrainsTheQueueThenRefusesNewJobs) {
  openWithTable();
  std::vector<core::LaunchedTask<std::int64_t>> queued;
  for (int i = 0; i < 20; ++i) {
    queued.push_back(core::launch(db_.run([](sqlite3* h) { return insertRow(h, "k", "v"); })));
  }
  db_.shutdown();  // returns once every queued job ran and the file is closed
  // shutdown() blocks this thread, so the launched tasks still need the loop to run before done()
  // can be true.
  testsupport::drainLoop();
  for (auto& q : queued) {
    ASSERT_TRUE(q.done());
    EXPECT_FALSE(q.failed());
  }
  EXPECT_THROW(core::blockOn(db_.run([](sqlite3*) { return 0; })), core::DbError);
}

// Size of the file in bytes, or 0 when stat fails. A log cut to nothing and a log that was deleted
// therefore look the same to the tests below.
std::int64_t sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

constexpr std::int64_t kCommitBytes = 256 * 1024;

TEST_F(DbWorkerTest, TheWriteAheadLogIsCutOnceACommitTakesItPastTheLimit) {
  openWithTable();
  const std::string wal = dir_.file("chat.db-wal");
  auto walMode = [](sqlite3* h) { exec(h, "PRAGMA journal_mode=WAL"); };
  core::blockOn(db_.run(std::move(walMode)));
  std::vector<std::int64_t> sizes;
  // Writes three times the limit in total, enough for the log to pass it more than once.
  for (std::int64_t written = 0; written < 3 * core::kWalCheckpointBytes; written += kCommitBytes) {
    auto insert = [wal](sqlite3* h) {
      insertRow(h, "k", std::string(kCommitBytes, 'x'));
      // Read inside the job, right after the insert has committed on its own, so the sample
      // includes the commit that may have crossed the limit.
      return sizeOf(wal);
    };
    sizes.push_back(core::blockOn(db_.run(std::move(insert))));
  }
  std::int64_t largest = 0;
  int cuts = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    largest = std::max(largest, sizes[i]);
    // A sample smaller than the one before it means the log was cut in between: sizes of 3, 6, 2,
    // 5, 1 would count two cuts.
    if (i > 0 && sizes[i] < sizes[i - 1]) ++cuts;
  }
  // SQLite's own checkpoint would reuse the file at its largest size and never shrink it.
  EXPECT_GE(cuts, 2);
  // The commit that crosses the limit may overshoot by its own size. The second kCommitBytes
  // leaves room for page and frame overhead on top of the payload.
  EXPECT_LE(largest, core::kWalCheckpointBytes + 2 * kCommitBytes);
}

TEST_F(DbWorkerTest, TheLogIsFoldedAtCloseAndAtOpenWhileAnotherConnectionKeepsItAlive) {
  openWithTable();
  auto walMode = [](sqlite3* h) { exec(h, "PRAGMA journal_mode=WAL"); };
  core::blockOn(db_.run(std::move(walMode)));
  // With another connection open, SQLite keeps the log when ours closes.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("chat.db").c_str(), &other), SQLITE_OK);
  // sqlite3_open reads nothing from the file yet. This query makes the second connection really
  // attach to the database and its log.
  ASSERT_EQ(readTypes(other).size(), 0u);
  const std::string wal = dir_.file("chat.db-wal");

  core::blockOn(db_.run([](sqlite3* h) { insertRow(h, "ours", std::string(kCommitBytes, 'x')); }));
  ASSERT_GT(sizeOf(wal), kCommitBytes);
  core::blockOn(db_.close());
  // The other connection stops SQLite from deleting the log here, so a size of 0 shows that the
  // worker emptied it.
  EXPECT_EQ(sizeOf(wal), 0);

  // A log another writer left (as a killed run does) is folded when the worker opens.
  insertRow(other, "theirs", std::string(kCommitBytes, 'y'));
  ASSERT_GT(sizeOf(wal), kCommitBytes);
  core::blockOn(db_.open(dir_.file("chat.db")));
  EXPECT_EQ(sizeOf(wal), 0);
  // Both rows are still there, so folding moved the log's content into the database and did not
  // just drop it.
  EXPECT_EQ(core::blockOn(db_.run(&readTypes)), (std::vector<std::string>{"ours", "theirs"}));
  sqlite3_close(other);
}

TEST(DbWorkerLifetimeTest, TaskStartedAfterTheWorkerIsGoneFailsCleanly) {
  // Kept outside the worker's scope so that the task outlives it; optional allows it to be filled
  // in later.
  std::optional<core::Task<int>> pending;
  {
    core::DbWorker db;
    pending = db.run([](sqlite3*) { return 1; });  // lazy: not queued yet
  }
  // The job is first asked for here, after the destructor has run, so the task must report the
  // missing worker as a DbError without using the worker.
  EXPECT_THROW(core::blockOn(std::move(*pending)), core::DbError);
}

}  // namespace
