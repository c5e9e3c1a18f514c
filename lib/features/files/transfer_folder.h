// The folder walks of direct transfer: what a folder offer says of itself, and the files
// it sends. Both walk depth first, each folder's entries in name order, and never follow a
// link: a link inside the folder is neither counted nor sent, so an offer cannot reach
// files outside it. Blocking; the Task forms run on the worker pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace files {

inline constexpr char kFolderMissing[] = "文件夹不存在";

struct FolderDescription {
  std::string path;
  std::string name;
  std::int64_t size = 0;
  std::int64_t count = 0;
};

// Throws std::runtime_error(kFolderMissing) when `path` is not a folder (a link to one
// counts as missing).
FolderDescription describeFolderNow(const std::string& path);
// Absolute paths of the regular files below the folder; empty when it is missing.
std::vector<std::string> listFolderFilesNow(const std::string& path);

core::Task<FolderDescription> describeFolder(std::string path);
core::Task<std::vector<std::string>> listFolderFiles(std::string path);

}  // namespace files
