// Opening chat.db on a database worker, shared by the table check at start-up and DBUtil.
//
// The file is opened in WAL mode and its schema is read at once, so a damaged file shows up
// here rather than in the first cache statement. A file SQLite reports as damaged
// (SQLITE_CORRUPT, SQLITE_NOTADB) holds nothing but a cache, so it is moved aside, with its
// -wal and -shm, as <name>.corrupt and replaced by a fresh file. Any other failure (busy,
// permissions, a missing folder) leaves the file alone: another instance may be using it.
#pragma once

#include <string>

#include "core/async/task.h"

namespace core {

class DbWorker;

inline constexpr char kChatDbName[] = "chat.db";
inline constexpr char kDamagedSuffix[] = ".corrupt";

// chat.db in the data folder.
std::string chatDbPath();

// The result codes with which SQLite reports a file it cannot read as a database.
bool isDamagedDatabase(int code);

// Opens `path` on `worker`. True when a fresh file replaced a damaged one (it has no tables
// yet). Other failures reach the caller (DbError, or a file-system error while moving the
// damaged file aside) with the worker closed.
Task<bool> openChatDbFile(DbWorker& worker, std::string path);

}  // namespace core
