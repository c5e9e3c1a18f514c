#include "core/store/chat_db_file.h"

#include <sqlite3.h>

#include <exception>
#include <filesystem>

#include "core/async/worker.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/store/cache_table.h"
#include "core/store/db_worker.h"

namespace core {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompanionSuffixes[] = {"", "-wal", "-shm"};

// The schema is read first, so a damaged file is reported before anything writes to it.
// WAL: readers never wait for the writer, and a crash cannot leave a torn file. NORMAL
// synchronisation is enough for a cache: a power cut may lose the last answer, never the file.
void prepareConnection(sqlite3* db) {
  execSql(db, "SELECT count(*) FROM sqlite_master");
  execSql(db, "PRAGMA journal_mode=WAL");
  execSql(db, "PRAGMA synchronous=NORMAL");
}

Task<void> openPrepared(DbWorker& worker, std::string path) {
  co_await worker.open(path);
  auto prepare = [](sqlite3* db) { prepareConnection(db); };
  co_await worker.run(std::move(prepare));
}

void moveDamagedAside(const std::string& path) {
  for (const char* suffix : kCompanionSuffixes) {
    const fs::path from = path + suffix;
    const fs::path to = path + kDamagedSuffix + suffix;
    std::error_code ignored;
    fs::remove(to, ignored);  // an older damaged copy's companions must not pair with this one
    if (fs::exists(from)) fs::rename(from, to);
  }
}

}  // namespace

std::string chatDbPath() { return (fs::path(dataDirectory()) / kChatDbName).string(); }

bool isDamagedDatabase(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Task<bool> openChatDbFile(DbWorker& worker, std::string path) {
  std::exception_ptr failure;
  std::string damage;
  try {
    co_await openPrepared(worker, path);
    co_return false;
  } catch (const DbError& e) {
    if (isDamagedDatabase(e.code())) {
      damage = e.what();
    } else {
      failure = std::current_exception();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await worker.close();
  if (failure) std::rethrow_exception(failure);

  auto moveAside = [path] { moveDamagedAside(path); };
  co_await runOnWorker(std::move(moveAside));
  const std::string name = fs::path(path).filename().string();
  appLog(name + " 已损坏（" + damage + "），已移到 " + name + kDamagedSuffix + " 并新建");
  try {
    co_await openPrepared(worker, path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await worker.close();
    std::rethrow_exception(failure);
  }
  co_return true;
}

}  // namespace core
