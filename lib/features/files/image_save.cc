#include "features/files/image_save.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "app/toast/toast.h"
#include "core/async/worker.h"
#include "core/config/media_urls.h"
#include "core/files/unique_fd.h"
#include "core/imagecache/image_cache.h"
#include "core/imagecache/media_http.h"
#include "core/log/log.h"
#include "features/files/chat_download.h"
#include "features/files/download_names.h"
#include "features/files/mime_type.h"
#include "ui/format/ids.h"

namespace files {

namespace {

constexpr char kDefaultSaveType[] = "png";
constexpr std::size_t kSaveCopyChunk = 256 * 1024;
// What the lookup says of bytes it cannot tell: no type at all for a picture's name.
constexpr char kUntoldType[] = "application/octet-stream";

core::MediaHttp& saveHttp() {
  static core::MediaHttp http;
  return http;
}

void writeAllBytes(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("write failed");
    done += static_cast<std::size_t>(n);
  }
}

// Copies a regular file (no link followed) into `fd`.
void copyRegularFile(const std::string& from, int fd) {
  core::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw std::runtime_error("not a readable file");
  }
  std::string chunk(kSaveCopyChunk, '\0');
  for (;;) {
    const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("read failed");
    if (n == 0) break;
    writeAllBytes(fd, chunk.substr(0, static_cast<std::size_t>(n)));
  }
}

// Writes through `fill` into a hidden file in the download folder, then renames it to
// `name`; false on any failure (nothing is left behind).
core::Task<bool> saveInto(std::string name, std::function<void(int fd)> fill) {
  auto folder = std::make_shared<DownloadFolder>(resolveDownloadDirectory());
  if (!folder->valid()) co_return false;
  std::string temporary;
  auto fd = std::make_shared<core::UniqueFd>(folder->createTemporary(name, temporary));
  if (fd->get() < 0) co_return false;
  bool written = false;
  try {
    auto job = [fd, fill = std::move(fill)] { fill(fd->get()); };
    co_await core::runOnWorker(std::move(job));
    written = true;
  } catch (const std::exception& e) {
    core::appLog(std::string("[files] 图片保存失败: ") + e.what());
  }
  if (written && !folder->publish(temporary, folder->freeName(name)).empty()) co_return true;
  folder->remove(temporary);
  co_return false;
}

}  // namespace

std::string detectSaveFileType(const std::string& source, const std::string& firstBytes) {
  std::optional<std::string> type = mimeTypeFor(source, firstBytes.substr(0, kMimeSniffBytes));
  if (!type || *type == kUntoldType) return kDefaultSaveType;
  const auto slash = type->find('/');
  if (slash == std::string::npos || slash + 1 >= type->size()) return kDefaultSaveType;
  return type->substr(slash + 1);
}

namespace {

// A body that is a page or a document rather than a picture (a CDN's error page answered
// 200); bytes the lookup cannot tell are saved as PNG, as the type rule says.
bool bytesAreErrorPage(const std::string& bytes) {
  const std::optional<std::string> type = mimeTypeFor("", bytes.substr(0, kMimeSniffBytes));
  if (!type) return false;
  return type->rfind("text/", 0) == 0 || *type == "application/json" ||
         *type == "application/xml" || *type == "application/xhtml+xml";
}

// The save itself, without toasts. `onlyImages`: an error page is not saved.
core::Task<bool> saveImageQuietly(std::string source, bool localFile, bool onlyImages) {
  if (core::isWebAddress(source)) {
    std::string bytes;
    try {
      auto fetch = saveHttp().download(source, core::refererHeaders(),
                                       core::kImageCacheMaxDownloadBytes, core::CancelToken(), {},
                                       /*only200=*/true);
      bytes = co_await std::move(fetch);
    } catch (const std::exception& e) {
      core::appLog(std::string("[files] 图片下载失败: ") + e.what());
      co_return false;
    }
    if (bytes.empty() || (onlyImages && bytesAreErrorPage(bytes))) co_return false;
    const std::string extension = detectSaveFileType(source, bytes);
    const std::string name = ui::compactUuid() + (extension.empty() ? "" : "." + extension);
    auto body = std::make_shared<const std::string>(std::move(bytes));
    auto save = saveInto(name, [body](int fd) { writeAllBytes(fd, *body); });
    co_return co_await std::move(save);
  }
  if (localFile && g_path_is_absolute(source.c_str())) {
    // The extension of the file's own name: a dot in a folder name is none.
    gchar* base = g_path_get_basename(source.c_str());
    const std::string extension = splitFileName(base).second;
    g_free(base);
    auto save = saveInto(ui::compactUuid() + extension,
                         [source](int fd) { copyRegularFile(source, fd); });
    co_return co_await std::move(save);
  }
  co_return false;
}

}  // namespace

core::Task<bool> saveViewedImage(std::string source, bool localFile) {
  auto save = saveImageQuietly(std::move(source), localFile, false);
  const bool saved = co_await std::move(save);
  if (saved) app::showToast(kImageSaved);
  co_return saved;
}

core::Task<bool> saveMessageImage(std::string source, bool localFile) {
  if (!core::isWebAddress(source) && !localFile) co_return false;
  auto save = saveImageQuietly(std::move(source), localFile, true);
  const bool saved = co_await std::move(save);
  app::showToast(saved ? kImageSaved : kImageSaveFailed, kImageSaveToastDuration);
  co_return saved;
}

}  // namespace files
