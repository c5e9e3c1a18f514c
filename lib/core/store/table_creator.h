// Completing chat.db's schema at start-up.
//
//   co_await core::ensureTables(core::TableCreator());
//
// The TableCreator holds a second, short-lived handle on its own database thread; it is
// closed before ensureTables completes. ensureTables never fails: an unusable file is
// logged and start-up goes on without the cache (a damaged one is replaced, see
// chat_db_file.h).
#pragma once

#include <memory>
#include <string>

#include "core/async/task.h"

namespace core {

class DbWorker;

class TableCreator {
 public:
  TableCreator();  // chat.db in the data folder
  explicit TableCreator(std::string path);
  ~TableCreator();
  TableCreator(TableCreator&&) noexcept;
  TableCreator& operator=(TableCreator&&) noexcept;

  const std::string& path() const { return path_; }
  DbWorker& worker() { return *worker_; }

 private:
  std::string path_;
  std::unique_ptr<DbWorker> worker_;
};

// Creates the tables of tableDefinitions() that the file lacks. True when every table is
// there afterwards.
Task<bool> ensureTables(TableCreator creator);

}  // namespace core
