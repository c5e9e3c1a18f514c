// Small helpers for looking at chat.db from a test with a handle of its own.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/store/cache_table.h"
#include "core/store/db_worker.h"

namespace cachetest {

// A handle of the test's own on `path`, closed by the destructor.
class Peek {
 public:
  explicit Peek(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  ~Peek() { sqlite3_close_v2(db_); }
  Peek(const Peek&) = delete;
  Peek& operator=(const Peek&) = delete;

  sqlite3* db() { return db_; }
  std::vector<std::string> tables() {
    std::vector<std::string> names;
    each(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name",
        [&](sqlite3_stmt* s) { names.push_back(text(s, 0)); });
    return names;
  }
  std::int64_t integer(const std::string& sql) {
    std::int64_t value = -1;
    each(sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
    return value;
  }
  std::string textOf(const std::string& sql) {
    std::string value;
    each(sql, [&](sqlite3_stmt* s) { value = text(s, 0); });
    return value;
  }
  std::vector<core::CacheRow> rows(const std::string& key) {
    return core::queryCacheRows(db_, key);
  }

 private:
  template <class F>
  void each(const std::string& sql, F f) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    while (sqlite3_step(stmt) == SQLITE_ROW) f(stmt);
    sqlite3_finalize(stmt);
  }
  static std::string text(sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  sqlite3* db_ = nullptr;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace cachetest
