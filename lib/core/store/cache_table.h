// The cache_hash table: one row per cache key holding the last full answer of a list request,
// exactly as received. These are the statements on it; they run on a database thread
// against its handle and throw DbError. Every statement is a fixed text with bound
// parameters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace core {

inline constexpr char kCacheTable[] = "cache_hash";

// Table name and its creation statement, in creation order.
using TableDefinitions = std::vector<std::pair<std::string, std::string>>;
const TableDefinitions& tableDefinitions();

struct CacheRow {
  std::int64_t id = 0;
  std::string type;
  std::string data;
};

// Runs each statement of `sql` (no result rows are read).
void execSql(sqlite3* db, const char* sql);

// Every row of `key`, oldest first.
std::vector<CacheRow> queryCacheRows(sqlite3* db, const std::string& key);
// The new row's id.
std::int64_t insertCacheRow(sqlite3* db, const std::string& type, const std::string& data);
// Sets `data` of every row of `key`; the number of rows changed.
int updateCacheRowsByType(sqlite3* db, const std::string& data, const std::string& key);
// Update, or insert when the key has no row, in one transaction: a key keeps one row.
void storeCacheRow(sqlite3* db, const std::string& key, const std::string& data);
void clearCacheRows(sqlite3* db);

// Creates the tables of tableDefinitions() that are missing (the statements say IF NOT EXISTS).
void createTables(sqlite3* db, const std::vector<std::string>& names);

}  // namespace core
