// A fresh chat.db and a fresh session against the stand-in service for each cache test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/store/cache_table.h"
#include "core/store/db_util.h"
#include "core/store/db_worker.h"
#include "core/store/table_creator.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_service.h"

namespace cachetest {

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::appVersion = core::packageVersion();
    std::string printed;  // the start-up lines are checked elsewhere
    bool complete = false;
    {
      testsupport::LogCapture log;
      complete = core::blockOn(core::ensureTables(core::TableCreator(path_)));
      core::blockOn(db().openChatDb(path_));
      printed = log.text();
    }
    ASSERT_TRUE(complete && db().isOpen()) << printed;
  }

  void TearDown() override {
    core::blockOn(db().close());
    testsupport::drainLoop();
  }

  static core::DBUtil& db() { return core::DBUtil::instance(); }

  // Runs `text` on the cache's own worker, after everything queued before (the stores that
  // a round queued without waiting).
  void sql(const std::string& text) {
    auto job = [text](sqlite3* h) { core::execSql(h, text.c_str()); };
    core::blockOn(db().worker().run(std::move(job)));
  }
  std::int64_t count(const std::string& query) {
    auto job = [query](sqlite3* h) {
      sqlite3_stmt* stmt = nullptr;
      core::checkSqlite(h, sqlite3_prepare_v2(h, query.c_str(), -1, &stmt, nullptr));
      std::int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
      sqlite3_finalize(stmt);
      return n;
    };
    return core::blockOn(db().worker().run(std::move(job)));
  }
  std::vector<core::CacheRow> rows(const std::string& key) {
    return core::blockOn(db().cacheQuery(key));
  }

  // Counts every insert and update of cache_hash from now on.
  void countWrites() {
    sql("CREATE TABLE IF NOT EXISTS test_writes (n INTEGER);"
        "CREATE TRIGGER IF NOT EXISTS count_inserts AFTER INSERT ON cache_hash "
        "BEGIN INSERT INTO test_writes VALUES (1); END;"
        "CREATE TRIGGER IF NOT EXISTS count_updates AFTER UPDATE ON cache_hash "
        "BEGIN INSERT INTO test_writes VALUES (1); END;"
        "DELETE FROM test_writes");
  }
  std::int64_t writes() { return count("SELECT count(*) FROM test_writes"); }

  testsupport::TempDir dir_;
  const std::string path_ = dir_.file("chat.db");
  std::unique_ptr<standin::StandinService> service_;
};

}  // namespace cachetest
