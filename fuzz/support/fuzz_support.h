// Shared pieces of the fuzz targets: quiet logs, built-in settings, the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process: appLog and standard output discard their lines, the settings are the built-in
// defaults (no file, no environment) and the data folders point at a private temporary folder.
void setUp();

// The fuzzer's bytes as a string.
inline std::string bytesOf(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Iterates the default main context while it has work, at most `maxRounds` times.
void drainMainLoop(int maxRounds = 100);

// A private folder for files the targets write; made by setUp().
const std::string& scratchDir();

// Writes `bytes` to `path`, replacing it; aborts when that fails (a broken set-up, not a
// finding).
void writeFileOrDie(const std::string& path, const std::string& bytes);

// Aborts with `what` when `ok` is false: an invariant of the code under test broke.
void check(bool ok, const char* what);

}  // namespace fuzz
