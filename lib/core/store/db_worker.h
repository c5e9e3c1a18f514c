// DbWorker: the one thread that runs SQLite statements, off the main loop.
//
//   core::DbWorker db;
//   co_await db.open(path);
//   auto job = [key](sqlite3* h) { return readCacheRows(h, key); };
//   auto rows = co_await db.run(std::move(job));   // named, not a temporary: see task.h
//
// Jobs run one at a time on the worker's own thread, in the order they were queued,
// against the handle that open() made; the handle is used on that thread only. A job's
// result or exception reaches the awaiter on the main loop. A job is queued when its task
// is first awaited (or detached). run() before a successful open() fails with DbError,
// and so does every job queued after shutdown(). shutdown() (also run by the destructor)
// lets the queued jobs finish, closes the handle and joins the thread. Jobs own what they
// capture: capture by value. A database in WAL mode keeps its log small: it is folded back
// and truncated at open, at close and whenever a commit leaves it above a few MiB.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "core/async/completer.h"
#include "core/async/task.h"
#include "core/async/unique_function.h"

struct sqlite3;

namespace core {

// Past this size a write-ahead log is folded back into its database and cut to nothing.
// It is checked after every commit, and the log is folded at open and at close as well,
// so a run that is killed leaves at most about this much behind for the next open to fold.
inline constexpr std::int64_t kWalCheckpointBytes = 4 * 1024 * 1024;

class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Throws DbError with the handle's message unless rc is SQLITE_OK, SQLITE_ROW or
// SQLITE_DONE.
void checkSqlite(sqlite3* db, int rc);

namespace detail {

// The queue and the handle; shared with the coroutines that queue jobs, so a job queued
// from a task that outlives the worker fails cleanly instead of touching freed memory.
class DbQueue {
 public:
  // False when the worker is stopped; the job was not queued.
  bool push(UniqueFunction job);
  void runLoop();
  void stop();
  // Worker thread only: the handle, taking over a newly opened one, closing it.
  sqlite3* handle() const { return db_; }
  void adopt(sqlite3* db);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueFunction> jobs_;
  bool stopping_ = false;
  sqlite3* db_ = nullptr;
  int walLimitPages_ = 0;
};

}  // namespace detail

class DbWorker {
 public:
  DbWorker();
  ~DbWorker();
  DbWorker(const DbWorker&) = delete;
  DbWorker& operator=(const DbWorker&) = delete;

  // Opens (creating if missing) the database file; closes a handle opened before.
  Task<void> open(std::string path);
  Task<void> close();

  template <class F>
  auto run(F job) -> Task<std::invoke_result_t<F&, sqlite3*>> {
    return runOn(queue_, std::move(job));
  }

  void shutdown();

 private:
  template <class F>
  static auto runOn(std::shared_ptr<detail::DbQueue> queue, F job)
      -> Task<std::invoke_result_t<F&, sqlite3*>> {
    using R = std::invoke_result_t<F&, sqlite3*>;
    Completer<R> completer;
    Task<R> result = completer.task();
    auto wrapped = [completer, job = std::move(job)](sqlite3* db) mutable {
      try {
        if (!db) throw DbError(0, "database is not open");
        if constexpr (std::is_void_v<R>) {
          job(db);
          completer.complete();
        } else {
          completer.complete(job(db));
        }
      } catch (...) {
        completer.fail(std::current_exception());
      }
    };
    // The queue outlives every job it runs, so the job may point at it.
    detail::DbQueue* q = queue.get();
    if (!queue->push([q, wrapped = std::move(wrapped)]() mutable { wrapped(q->handle()); })) {
      completer.fail(std::make_exception_ptr(DbError(0, "database worker is stopped")));
    }
    co_return co_await std::move(result);
  }

  // Opens path, or closes the handle when path is empty.
  static Task<void> reopen(std::shared_ptr<detail::DbQueue> queue, std::string path);

  std::shared_ptr<detail::DbQueue> queue_;
  std::thread thread_;
};

}  // namespace core
