// The download folder preference and opening a finished download.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace files {

inline constexpr const char* kFileStoragePathKey = "fileStoragePath";

// The preference "fileStoragePath"; none while the preferences store is not open or the
// key is absent.
std::optional<std::string> readFileStoragePath();

// Whether a downloaded file is opened: its path ends, case-sensitively, with ".doc",
// ".docx", ".xls", ".xlsx", ".csv", ".txt", ".mp3", ".mp4" or ".pdf".
bool opensWithSystemApp(const std::string& path);

// Opens such a file with the desktop's default application through GIO, as a file URI
// (never through a shell); the launch is not waited for and a refusal is not reported.
// Other files, and paths that are not absolute, are left alone.
void openWithSystemApp(const std::string& path);

// Opens a local folder in the desktop's file manager, as a directory URI through the same
// launcher; anything that is not an absolute path of an existing folder is left alone.
void openFolder(const std::string& path);

// Replaces the launcher that receives the file URI (tests); empty restores GIO's.
using UriLauncher = std::function<void(const std::string& uri)>;
UriLauncher setUriLauncher(UriLauncher launcher);

}  // namespace files
