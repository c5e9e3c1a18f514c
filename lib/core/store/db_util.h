// DBUtil: the process's open chat.db, the response cache's only store.
//
//   co_await core::DBUtil::instance().openChatDb();           // at start-up; never throws
//   auto rows = co_await core::DBUtil::instance().cacheQuery("getConversationList");
//
// Every statement runs on DBUtil's database worker, one at a time in the order queued, and
// completes on the main loop. Until openChatDb has succeeded (or after it failed) every
// cache call fails with DbError and the app runs without the cache. A session end
// (clearLoginState) empties cache_hash: the cache holds one account's lists. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/store/cache_table.h"

namespace core {

class DbWorker;

class DBUtil {
 public:
  static DBUtil& instance();

  // Opens chat.db (the data folder's unless a path is given). A failure is logged as
  // "DBUtil open() Error " and the error, and leaves the database unset.
  Task<void> openChatDb();
  Task<void> openChatDb(std::string path);
  // Closes the database; later cache calls fail until it is opened again.
  Task<void> close();
  bool isOpen() const { return open_; }

  // The rows of one key, oldest first.
  Task<std::vector<CacheRow>> cacheQuery(std::string key);
  // Inserts {type, data}; the new row id.
  Task<std::int64_t> cacheInsert(std::string type, std::string data);
  // Sets `data` of every row of `key`; the number of rows changed.
  Task<int> cacheUpdateByType(std::string data, std::string key);
  // Update or insert in one job, so the key keeps exactly one row.
  Task<void> cacheStore(std::string key, std::string data);
  Task<void> cacheClear();

  // The worker; tests and benchmarks queue a job behind earlier ones to wait for them.
  DbWorker& worker() { return *worker_; }

 private:
  DBUtil();
  void clearAfterSessionEnd();

  std::unique_ptr<DbWorker> worker_;
  bool open_ = false;
};

}  // namespace core
