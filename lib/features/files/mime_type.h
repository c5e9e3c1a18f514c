// The MIME type of a file, from its name and its first 512 bytes.
//
//   std::optional<std::string> type = co_await files::detectMimeType(path);  // "image/png"
//
// The leading bytes of a known binary format (images, audio, video, PDF) decide over the
// name, so a PNG saved as "photo.jpg" is image/png; otherwise the name and the bytes go to
// GIO's content-type guess. An empty file is told by its name alone. What neither tells
// gives none rather than a generic "application/octet-stream".
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/async/task.h"

namespace files {

inline constexpr std::size_t kMimeSniffBytes = 512;

// The lookup itself: `name` is a file name or path, `leading` at most the first bytes.
std::optional<std::string> mimeTypeFor(const std::string& name, const std::string& leading);

// Reads at most kMimeSniffBytes on a worker thread (the file is closed also when the read
// fails) and looks the type up. A file that cannot be read fails with FileReadError.
core::Task<std::optional<std::string>> detectMimeType(std::string path);

}  // namespace files
