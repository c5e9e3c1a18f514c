#include "core/store/db_util.h"

#include <exception>

#include "core/log/log.h"
#include "core/session/session.h"
#include "core/store/chat_db_file.h"
#include "core/store/db_worker.h"

namespace core {

namespace {

std::vector<std::string> allTableNames() {
  std::vector<std::string> names;
  for (const auto& [name, statement] : tableDefinitions()) names.push_back(name);
  return names;
}

}  // namespace

DBUtil& DBUtil::instance() {
  // Never destroyed: detached cache jobs may still be queued while the process exits.
  static DBUtil* util = new DBUtil();
  return *util;
}

DBUtil::DBUtil() : worker_(std::make_unique<DbWorker>()) {
  addSessionEndSlot([] { instance().clearAfterSessionEnd(); });
}

Task<void> DBUtil::openChatDb() { return openChatDb(chatDbPath()); }

Task<void> DBUtil::openChatDb(std::string path) {
  open_ = false;
  std::string failure;
  try {
    const bool fresh = co_await openChatDbFile(*worker_, path);
    if (fresh) {
      auto create = [names = allTableNames()](sqlite3* db) { createTables(db, names); };
      co_await worker_->run(std::move(create));
    }
    open_ = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!open_) {
    co_await worker_->close();
    appLog("DBUtil open() Error " + failure);
  }
}

Task<void> DBUtil::close() {
  open_ = false;
  co_await worker_->close();
}

Task<std::vector<CacheRow>> DBUtil::cacheQuery(std::string key) {
  auto job = [key = std::move(key)](sqlite3* db) { return queryCacheRows(db, key); };
  co_return co_await worker_->run(std::move(job));
}

Task<std::int64_t> DBUtil::cacheInsert(std::string type, std::string data) {
  auto job = [type = std::move(type), data = std::move(data)](sqlite3* db) {
    return insertCacheRow(db, type, data);
  };
  co_return co_await worker_->run(std::move(job));
}

Task<int> DBUtil::cacheUpdateByType(std::string data, std::string key) {
  auto job = [data = std::move(data), key = std::move(key)](sqlite3* db) {
    return updateCacheRowsByType(db, data, key);
  };
  co_return co_await worker_->run(std::move(job));
}

Task<void> DBUtil::cacheStore(std::string key, std::string data) {
  auto job = [key = std::move(key), data = std::move(data)](sqlite3* db) {
    storeCacheRow(db, key, data);
  };
  co_await worker_->run(std::move(job));
}

Task<void> DBUtil::cacheClear() {
  auto job = [](sqlite3* db) { clearCacheRows(db); };
  co_await worker_->run(std::move(job));
}

void DBUtil::clearAfterSessionEnd() {
  if (!open_) return;
  // Queued now, so it runs after every store queued before the generation changed; stores
  // decided later see the new generation and are dropped.
  auto job = [](sqlite3* db) {
    try {
      clearCacheRows(db);
    } catch (const std::exception& e) {
      appLog(std::string("cache clear Error ") + e.what());
    }
  };
  worker_->run(std::move(job)).detach();
}

}  // namespace core
