#include "features/files/transfer_folder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "core/async/worker.h"

namespace files {

namespace {

namespace fs = std::filesystem;

bool isRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// Every regular file below `folder`, in walk order; links (to files or folders) are skipped.
void walkFiles(const fs::path& folder, const std::function<void(const fs::path&)>& visit) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    const auto type = fs::symlink_status(entry, ec).type();
    if (ec) continue;
    if (type == fs::file_type::directory) {
      walkFiles(entry, visit);
    } else if (type == fs::file_type::regular) {
      visit(entry);
    }
  }
}

std::string lastSegment(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FolderDescription describeFolderNow(const std::string& path) {
  if (!isRealFolder(path)) throw std::runtime_error(kFolderMissing);
  FolderDescription out{.path = path, .name = lastSegment(path)};
  walkFiles(path, [&](const fs::path& file) {
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    if (!ec) out.size += static_cast<std::int64_t>(bytes);
    ++out.count;
  });
  return out;
}

std::vector<std::string> listFolderFilesNow(const std::string& path) {
  std::vector<std::string> files;
  if (!isRealFolder(path)) return files;
  walkFiles(path, [&](const fs::path& file) {
    std::error_code ec;
    auto absolute = fs::absolute(file, ec);
    files.push_back(ec ? file.string() : absolute.string());
  });
  return files;
}

core::Task<FolderDescription> describeFolder(std::string path) {
  return core::runOnWorker([path] { return describeFolderNow(path); });
}

core::Task<std::vector<std::string>> listFolderFiles(std::string path) {
  return core::runOnWorker([path] { return listFolderFilesNow(path); });
}

}  // namespace files
