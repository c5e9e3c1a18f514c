// The SQLite index of the image cache: one row per cached object. Every function runs on
// the database worker's thread with its handle; the caller passes the wall-clock time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace core::imagecache {

struct IndexEntry {
  std::string file;  // name inside the cache folder
  std::string url;
  std::int64_t size = 0;
  std::int64_t touched = 0;  // wall-clock milliseconds of the last use
};

void createIndex(sqlite3* db);

// The row of `key` when its file is still in `directory` and it was used after
// `freshAfter`; its use time then becomes `now`. Otherwise none.
std::optional<IndexEntry> lookupAndTouch(sqlite3* db, const std::string& directory,
                                         const std::string& key, std::int64_t freshAfter,
                                         std::int64_t now);

void storeEntry(sqlite3* db, const std::string& key, const IndexEntry& entry);

// Removes the row of `key`; the name of its file (the caller deletes it), none when there
// was no row.
std::optional<std::string> removeEntry(sqlite3* db, const std::string& key);

struct EvictionPass {
  std::vector<std::string> files;  // removed from the index; the caller deletes them
  bool more = false;               // the pass stopped at its limit
};

// Removes at most `limit` rows: first those not used since `staleBefore`, then the least
// recently used ones above `maxObjects`.
EvictionPass evict(sqlite3* db, std::int64_t staleBefore, std::int64_t maxObjects, int limit);

std::int64_t entryCount(sqlite3* db);

}  // namespace core::imagecache
