#include "core/store/cache_table.h"

#include <sqlite3.h>

#include <stdexcept>

#include "core/store/db_worker.h"

namespace core {

namespace {

constexpr char kCreateCacheTable[] =
    "CREATE TABLE IF NOT EXISTS cache_hash (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "type TEXT(100) NOT NULL, data BLOB NOT NULL)";
constexpr char kSelectByType[] = "SELECT id, type, data FROM cache_hash WHERE type = ? ORDER BY id";
constexpr char kInsert[] = "INSERT INTO cache_hash (type, data) VALUES (?, ?)";
constexpr char kUpdateByType[] = "UPDATE cache_hash SET data = ? WHERE type = ?";
constexpr char kDeleteAll[] = "DELETE FROM cache_hash";

// A prepared statement that is finalized on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    checkSqlite(db_, sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The text stays owned by the caller until the statement is done (SQLITE_STATIC).
  void bindText(int index, const std::string& text) {
    checkSqlite(db_, sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                       SQLITE_STATIC));
  }
  void bindBlob(int index, const std::string& bytes) {
    // A zero-length blob must not bind as NULL: the column is NOT NULL.
    checkSqlite(db_, sqlite3_bind_blob64(stmt_, index, bytes.empty() ? "" : bytes.data(),
                                         bytes.size(), SQLITE_STATIC));
  }
  // True while a row is there.
  bool step() {
    int rc = sqlite3_step(stmt_);
    checkSqlite(db_, rc);
    return rc == SQLITE_ROW;
  }
  std::string columnBytes(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string();
  }
  std::int64_t columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { execSql(db_, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    execSql(db_, "COMMIT");
    committed_ = true;
  }

 private:
  sqlite3* db_;
  bool committed_ = false;
};

}  // namespace

const TableDefinitions& tableDefinitions() {
  static const TableDefinitions definitions = {{kCacheTable, kCreateCacheTable}};
  return definitions;
}

void execSql(sqlite3* db, const char* sql) {
  checkSqlite(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

std::vector<CacheRow> queryCacheRows(sqlite3* db, const std::string& key) {
  Statement select(db, kSelectByType);
  select.bindText(1, key);
  std::vector<CacheRow> rows;
  while (select.step()) {
    rows.push_back(CacheRow{select.columnInt(0), select.columnBytes(1), select.columnBytes(2)});
  }
  return rows;
}

std::int64_t insertCacheRow(sqlite3* db, const std::string& type, const std::string& data) {
  Statement insert(db, kInsert);
  insert.bindText(1, type);
  insert.bindBlob(2, data);
  insert.step();
  return sqlite3_last_insert_rowid(db);
}

int updateCacheRowsByType(sqlite3* db, const std::string& data, const std::string& key) {
  Statement update(db, kUpdateByType);
  update.bindBlob(1, data);
  update.bindText(2, key);
  update.step();
  return sqlite3_changes(db);
}

void storeCacheRow(sqlite3* db, const std::string& key, const std::string& data) {
  Transaction transaction(db);
  if (updateCacheRowsByType(db, data, key) == 0) insertCacheRow(db, key, data);
  transaction.commit();
}

void clearCacheRows(sqlite3* db) { execSql(db, kDeleteAll); }

void createTables(sqlite3* db, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    bool known = false;
    for (const auto& [table, statement] : tableDefinitions()) {
      if (table != name) continue;
      execSql(db, statement.c_str());
      known = true;
    }
    if (!known) throw std::invalid_argument("no definition for table " + name);
  }
}

}  // namespace core
