// Object keys of local files, and the local path of a picked or dropped item.
//
//   std::string key = co_await files::uploadKeyForFile("/tmp/a.png");  // "<md5 hex>.png"
//   auto path = files::pathOfDroppedItem("file:///tmp/a%20b.png");     // "/tmp/a b.png"
//
// The digest is computed on a worker thread from a stream of the file in small blocks,
// so neither a large file nor a slow disk reaches the memory or the UI loop.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/task.h"

namespace files {

// A file that could not be opened or read; what() names the path and the system's reason.
class FileReadError : public std::runtime_error {
 public:
  FileReadError(const std::string& path, const std::string& reason)
      : std::runtime_error("cannot read " + path + ": " + reason), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The part of the last path segment from its last "." on, dot included; "" when the
// segment has no "." or only a leading one (".hidden").
std::string fileExtension(const std::string& path);

// Lower-case hexadecimal MD5 of the file's bytes, read in blocks. Blocking: call it off
// the UI loop. Throws FileReadError.
std::string md5HexOfFile(const std::string& path);

// The MD5 of the file followed by its extension. Fails with FileReadError.
core::Task<std::string> uploadKeyForFile(std::string path);

// For callers that treat an empty key as a failed upload: the key, or "" after logging
// the read error.
core::Task<std::string> uploadKeyOrEmpty(std::string path);

// The local path of an item's URI when its scheme is exactly "file"; none otherwise, and
// none for a file URI that names another host.
std::optional<std::string> pathOfDroppedItem(const std::string& uri);

}  // namespace files
