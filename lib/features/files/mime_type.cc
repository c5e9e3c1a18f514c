#include "features/files/mime_type.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/async/worker.h"
#include "features/files/upload_key.h"

namespace files {

namespace {

constexpr const char* kGenericType = "application/octet-stream";

std::string takeString(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Formats whose leading bytes are proof enough to overrule a wrong extension. Text-based
// formats (SVG, HTML, scripts) are not: their first bytes say little about the file.
bool isDecisiveSniff(const std::string& type) {
  if (type == "image/svg+xml") return false;
  return type.rfind("image/", 0) == 0 || type.rfind("video/", 0) == 0 ||
         type.rfind("audio/", 0) == 0 || type == "application/pdf";
}

std::string mimeOfContentType(const std::string& contentType) {
  return takeString(g_content_type_get_mime_type(contentType.c_str()));
}

std::string readLeadingBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileReadError(path, std::strerror(errno));
  std::string bytes(kMimeSniffBytes, '\0');
  std::size_t got = 0;
  int readErrno = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readErrno = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (readErrno != 0) throw FileReadError(path, std::strerror(readErrno));
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::optional<std::string> mimeTypeFor(const std::string& name, const std::string& leading) {
  const auto* data = leading.empty() ? nullptr : reinterpret_cast<const guchar*>(leading.data());
  gboolean uncertain = FALSE;
  if (data) {
    const std::string sniffed = mimeOfContentType(
        takeString(g_content_type_guess(nullptr, data, leading.size(), &uncertain)));
    if (!uncertain && isDecisiveSniff(sniffed)) return sniffed;
  }
  const std::string guessed = takeString(g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                                                              data, leading.size(), &uncertain));
  const std::string type = mimeOfContentType(guessed);
  if (type.empty() || (uncertain && type == kGenericType)) return std::nullopt;
  return type;
}

core::Task<std::optional<std::string>> detectMimeType(std::string path) {
  auto job = [path] { return readLeadingBytes(path); };
  std::string leading = co_await core::runOnWorker(std::move(job));
  co_return mimeTypeFor(path, leading);
}

}  // namespace files
