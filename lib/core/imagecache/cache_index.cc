#include "core/imagecache/cache_index.h"

#include <glib.h>
#include <sqlite3.h>

#include <memory>

#include "core/store/db_worker.h"

namespace core::imagecache {

namespace {

struct StatementFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  checkSqlite(db, sqlite3_prepare_v2(db, sql, -1, &raw, nullptr));
  return Statement(raw);
}

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, index))) : "";
}

void collectFiles(sqlite3* db, sqlite3_stmt* s, EvictionPass& pass) {
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) pass.files.push_back(columnText(s, 0));
  checkSqlite(db, rc);
}

}  // namespace

void createIndex(sqlite3* db) {
  checkSqlite(db, sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL;"
                               "PRAGMA synchronous=NORMAL;"
                               "CREATE TABLE IF NOT EXISTS entries("
                               "  key TEXT PRIMARY KEY, file TEXT NOT NULL, url TEXT NOT NULL,"
                               "  size INTEGER NOT NULL, touched INTEGER NOT NULL);"
                               "CREATE INDEX IF NOT EXISTS entries_touched ON entries(touched);",
                               nullptr, nullptr, nullptr));
}

std::optional<IndexEntry> lookupAndTouch(sqlite3* db, const std::string& directory,
                                         const std::string& key, std::int64_t freshAfter,
                                         std::int64_t now) {
  Statement select = prepare(db, "SELECT file, url, size, touched FROM entries WHERE key = ?");
  bindText(select.get(), 1, key);
  const int rc = sqlite3_step(select.get());
  checkSqlite(db, rc);
  if (rc != SQLITE_ROW) return std::nullopt;
  IndexEntry entry{columnText(select.get(), 0), columnText(select.get(), 1),
                   sqlite3_column_int64(select.get(), 2), sqlite3_column_int64(select.get(), 3)};
  // Finished before the update: a commit that only a finalize completes skips the log's
  // size check, and a cache read mostly from disk would then grow the log without end.
  select.reset();
  if (entry.touched < freshAfter) return std::nullopt;
  const std::string path = directory + "/" + entry.file;
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;

  Statement touch = prepare(db, "UPDATE entries SET touched = ? WHERE key = ?");
  sqlite3_bind_int64(touch.get(), 1, now);
  bindText(touch.get(), 2, key);
  checkSqlite(db, sqlite3_step(touch.get()));
  entry.touched = now;
  return entry;
}

void storeEntry(sqlite3* db, const std::string& key, const IndexEntry& entry) {
  Statement s = prepare(db,
                        "INSERT OR REPLACE INTO entries(key, file, url, size, touched) "
                        "VALUES (?, ?, ?, ?, ?)");
  bindText(s.get(), 1, key);
  bindText(s.get(), 2, entry.file);
  bindText(s.get(), 3, entry.url);
  sqlite3_bind_int64(s.get(), 4, entry.size);
  sqlite3_bind_int64(s.get(), 5, entry.touched);
  checkSqlite(db, sqlite3_step(s.get()));
}

std::optional<std::string> removeEntry(sqlite3* db, const std::string& key) {
  Statement s = prepare(db, "DELETE FROM entries WHERE key = ? RETURNING file");
  bindText(s.get(), 1, key);
  const int rc = sqlite3_step(s.get());
  checkSqlite(db, rc);
  if (rc != SQLITE_ROW) return std::nullopt;
  std::string file = columnText(s.get(), 0);
  checkSqlite(db, sqlite3_step(s.get()));
  return file;
}

std::int64_t entryCount(sqlite3* db) {
  Statement s = prepare(db, "SELECT COUNT(*) FROM entries");
  checkSqlite(db, sqlite3_step(s.get()));
  return sqlite3_column_int64(s.get(), 0);
}

EvictionPass evict(sqlite3* db, std::int64_t staleBefore, std::int64_t maxObjects, int limit) {
  EvictionPass pass;
  Statement stale = prepare(db,
                            "DELETE FROM entries WHERE key IN (SELECT key FROM entries "
                            "WHERE touched < ? ORDER BY touched LIMIT ?) RETURNING file");
  sqlite3_bind_int64(stale.get(), 1, staleBefore);
  sqlite3_bind_int(stale.get(), 2, limit);
  collectFiles(db, stale.get(), pass);

  const int left = limit - static_cast<int>(pass.files.size());
  const std::int64_t excess = entryCount(db) - maxObjects;
  if (left > 0 && excess > 0) {
    Statement oldest = prepare(db,
                               "DELETE FROM entries WHERE key IN (SELECT key FROM entries "
                               "ORDER BY touched LIMIT ?) RETURNING file");
    sqlite3_bind_int64(oldest.get(), 1, std::min<std::int64_t>(left, excess));
    collectFiles(db, oldest.get(), pass);
  }
  pass.more = static_cast<int>(pass.files.size()) >= limit;
  return pass;
}

}  // namespace core::imagecache
