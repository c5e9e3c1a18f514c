#include "core/store/db_worker.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace core {

namespace {

// SQLite's default, for a file whose page size cannot be read.
constexpr int kDefaultPageSize = 4096;

// The store holds the user's messages: only the user may read it. SQLite gives a new file
// 0644 and its -wal and -shm files the database's mode, so the database is made 0600 first;
// files of an older run are narrowed as well.
constexpr mode_t kStoreFileMode = 0600;

void restrictStoreFiles(const std::string& path) {
  if (path.empty() || path.front() == ':' || path.rfind("file:", 0) == 0) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kStoreFileMode);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string file = path + suffix;
    ::chmod(file.c_str(), kStoreFileMode);  // absent files are fine
  }
}

int pageSize(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int size = kDefaultPageSize;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0) {
    size = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return size;
}

// Errors are left to the statements that follow: a busy file (another instance checkpoints)
// or a damaged one is reported by the caller's own first statement.
void truncateWal(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

// SQLite's own automatic checkpoint copies the log back but never shrinks the file.
int onWalCommit(void* limitPages, sqlite3* db, const char* schema, int pages) {
  if (pages >= *static_cast<const int*>(limitPages)) {
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

void closeHandle(sqlite3*& db) {
  if (!db) return;
  truncateWal(db);
  sqlite3_close_v2(db);
  db = nullptr;
}

}  // namespace

void checkSqlite(sqlite3* db, int rc) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DbError(rc, message ? message : "unknown database error");
}

namespace detail {

bool DbQueue::push(UniqueFunction job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void DbQueue::runLoop() {
  for (;;) {
    UniqueFunction job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) break;  // stopping, and everything queued has run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  close();
}

void DbQueue::adopt(sqlite3* db) {
  truncateWal(db);
  walLimitPages_ = static_cast<int>(kWalCheckpointBytes / pageSize(db));
  sqlite3_wal_hook(db, onWalCommit, &walLimitPages_);
  db_ = db;
}

void DbQueue::close() { closeHandle(db_); }

void DbQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
}

}  // namespace detail

DbWorker::DbWorker()
    : queue_(std::make_shared<detail::DbQueue>()), thread_([q = queue_] { q->runLoop(); }) {}

DbWorker::~DbWorker() { shutdown(); }

void DbWorker::shutdown() {
  queue_->stop();
  if (thread_.joinable()) thread_.join();
}

Task<void> DbWorker::open(std::string path) { return reopen(queue_, std::move(path)); }

Task<void> DbWorker::close() { return reopen(queue_, std::string()); }

Task<void> DbWorker::reopen(std::shared_ptr<detail::DbQueue> queue, std::string path) {
  Completer<void> completer;
  Task<void> result = completer.task();
  detail::DbQueue* q = queue.get();
  bool queued = queue->push([q, completer, path = std::move(path)] {
    try {
      q->close();
      if (!path.empty()) {
        restrictStoreFiles(path);
        sqlite3* opened = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc != SQLITE_OK) {
          std::string message = opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
          sqlite3_close_v2(opened);
          throw DbError(rc, message);
        }
        q->adopt(opened);
      }
      completer.complete();
    } catch (...) {
      completer.fail(std::current_exception());
    }
  });
  if (!queued) completer.fail(std::make_exception_ptr(DbError(0, "database worker is stopped")));
  co_await std::move(result);
}

}  // namespace core
