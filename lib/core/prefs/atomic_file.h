// Writes a whole file so that a crash leaves either the old or the new contents:
// a temporary file beside it, fsync, rename, then fsync of the folder.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace core {

// Returns "" on success, else what went wrong.
std::string writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode);

// Called between the temporary file's fsync and the rename (crash tests only).
void setAtomicWriteHookForTest(std::function<void()> hook);

}  // namespace core
