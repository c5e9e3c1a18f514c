#include "core/store/table_creator.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "core/log/log.h"
#include "core/store/cache_table.h"
#include "core/store/chat_db_file.h"
#include "core/store/db_worker.h"

namespace core {

namespace {

constexpr int kSchemaVersion = 1;
constexpr char kSelectSchema[] = "SELECT name, type FROM sqlite_master";

std::vector<std::string> existingTables(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v2(db, kSelectSchema, -1, &stmt, nullptr));
  std::vector<std::string> tables;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto text = [stmt](int column) {
      const unsigned char* value = sqlite3_column_text(stmt, column);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    if (text(1) == "table") tables.push_back(text(0));
  }
  sqlite3_finalize(stmt);
  checkSqlite(db, rc);
  return tables;
}

int userVersion(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db, sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr));
  int rc = sqlite3_step(stmt);
  const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  checkSqlite(db, rc);
  return version;
}

// Creates the missing tables and, in a database that has no version yet, sets it; in one
// transaction. Whether the version was set.
bool completeSchema(sqlite3* db, const std::vector<std::string>& missing) {
  execSql(db, "BEGIN IMMEDIATE");
  try {
    const bool created = userVersion(db) == 0;
    if (created) {
      const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
      execSql(db, setVersion.c_str());
    }
    createTables(db, missing);
    execSql(db, "COMMIT");
    return created;
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::string listText(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text + "]";
}

}  // namespace

TableCreator::TableCreator() : TableCreator(chatDbPath()) {}
TableCreator::TableCreator(std::string path)
    : path_(std::move(path)), worker_(std::make_unique<DbWorker>()) {}
TableCreator::~TableCreator() = default;
TableCreator::TableCreator(TableCreator&&) noexcept = default;
TableCreator& TableCreator::operator=(TableCreator&&) noexcept = default;

Task<bool> ensureTables(TableCreator creator) {
  DbWorker& worker = creator.worker();
  try {
    co_await openChatDbFile(worker, creator.path());
  } catch (const std::exception& e) {
    appLog(std::string("CreateTables init Error ") + e.what());
    co_return false;
  }

  bool complete = false;
  std::string failure;
  try {
    auto read = [](sqlite3* db) { return existingTables(db); };
    const std::vector<std::string> existing = co_await worker.run(std::move(read));
    std::vector<std::string> missing;
    for (const auto& [name, statement] : tableDefinitions()) {
      if (std::find(existing.begin(), existing.end(), name) == existing.end()) {
        missing.push_back(name);
      }
    }
    appLog("noCreateTables:" + listText(missing));
    if (missing.empty()) {
      appLog("表都存在，db已打开");
    } else {
      auto finish = [missing](sqlite3* db) { return completeSchema(db, missing); };
      const bool created = co_await worker.run(std::move(finish));
      if (created) appLog("db created version is " + std::to_string(kSchemaVersion));
      appLog("db补完表已打开");
    }
    complete = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!complete) appLog("CreateTables Error " + failure);
  co_await worker.close();
  appLog("db已关闭");
  co_return complete;
}

}  // namespace core
