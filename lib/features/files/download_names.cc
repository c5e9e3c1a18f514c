#include "features/files/download_names.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ui/format/ids.h"

namespace files {

namespace {

// Room for "(n)", the temporary prefix and suffix within a 255-byte file name.
constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxNameTries = 10000;
constexpr char kTemporaryPrefix[] = ".";
constexpr char kTemporarySuffix[] = ".download";
constexpr mode_t kFileMode = 0644;

// At most `limit` bytes of a UTF-8 text, cut before a character that does not fit.
std::string cutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool exists(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames without replacing: renameat2 where the file system has it, else link and unlink
// (link refuses an existing name as well).
bool renameNoReplace(int dirFd, const std::string& from, const std::string& to, bool& taken) {
  taken = false;
  if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    taken = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
    taken = errno == EEXIST;
    return false;
  }
  ::unlinkat(dirFd, from.c_str(), 0);
  return true;
}

}  // namespace

std::string fileNameOfAddress(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  gchar* decoded = g_uri_unescape_string(segment.c_str(), nullptr);
  if (!decoded) return segment;  // a malformed or NUL escape: the raw text
  std::string name(decoded);
  g_free(decoded);
  return name;
}

std::string safeDownloadName(const std::string& fileName, const std::string& fallback) {
  std::string name = fileName;
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) {
    name = name.substr(slash + 1);
  }
  std::string clean;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    clean += c;
  }
  if (!g_utf8_validate(clean.c_str(), static_cast<gssize>(clean.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(clean.c_str(), static_cast<gssize>(clean.size()));
    clean = valid;
    g_free(valid);
  }
  if (clean.size() > kMaxNameBytes) {
    auto [base, extension] = splitFileName(clean);
    if (extension.size() > kMaxNameBytes / 2) extension.clear();
    clean = cutUtf8(base, kMaxNameBytes - extension.size()) + extension;
  }
  // Also after the cut: a long ".xxx" keeps no base, a long "..xxx" only "..".
  if (clean.empty() || clean == "." || clean == "..") {
    clean = safeDownloadName(fallback, "download");
    if (clean.empty() || clean == "." || clean == "..") clean = "download";
  }
  return clean;
}

std::pair<std::string, std::string> splitFileName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

std::string numberedName(const std::string& name, int n) {
  if (n == 0) return name;
  auto [base, extension] = splitFileName(name);
  return base + "(" + std::to_string(n) + ")" + extension;
}

DownloadFolder::DownloadFolder(std::string path) : path_(std::move(path)) {
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  if (path_.empty()) return;
  g_mkdir_with_parents(path_.c_str(), 0755);
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DownloadFolder::~DownloadFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string DownloadFolder::freeName(const std::string& name) const {
  for (int n = 0; n < kMaxNameTries; ++n) {
    std::string candidate = numberedName(name, n);
    if (!valid() || !exists(fd_, candidate)) return candidate;
  }
  return numberedName(name, kMaxNameTries);
}

int DownloadFolder::createTemporary(const std::string& name, std::string& temporaryName) const {
  if (!valid()) return -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporaryName = kTemporaryPrefix + name + "." + ui::compactUuid().substr(0, 8) + kTemporarySuffix;
    const int fd = ::openat(fd_, temporaryName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

std::string DownloadFolder::publish(const std::string& temporaryName,
                                    const std::string& name) const {
  if (!valid()) return "";
  std::string target = name;
  for (int tries = 0; tries < kMaxNameTries; ++tries) {
    bool taken = false;
    if (renameNoReplace(fd_, temporaryName, target, taken)) return target;
    if (!taken) return "";
    target = freeName(name);
  }
  return "";
}

void DownloadFolder::remove(const std::string& name) const {
  if (valid() && !name.empty()) ::unlinkat(fd_, name.c_str(), 0);
}

bool DownloadFolder::holdsFile(const std::string& name) const {
  struct stat st {};
  return valid() && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

bool isFileInFolder(const std::string& path, const std::string& dir) {
  if (path.empty() || dir.empty()) return false;
  gchar* parent = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const bool sameFolder = folder == parent;
  const std::string name = base;
  g_free(parent);
  g_free(base);
  if (!sameFolder || name == "." || name == ".." || name == "/") return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular =
      ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

}  // namespace files
