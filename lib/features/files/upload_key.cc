#include "features/files/upload_key.h"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/async/worker.h"
#include "core/files/unique_fd.h"
#include "core/log/log.h"

namespace files {

namespace {

// Large enough that the digest, not the system calls, sets the pace; small enough that a
// 1 GiB file costs no more memory than a small one.
constexpr std::size_t kReadBlock = 1 << 20;

std::string toHex(const unsigned char* bytes, unsigned int n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned int i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace

std::string fileExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = segment.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return "";
  return segment.substr(dot);
}

std::string md5HexOfFile(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw FileReadError(path, std::strerror(errno));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  std::vector<unsigned char> block(kReadBlock);
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileReadError(path, std::strerror(errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return toHex(digest, size);
}

core::Task<std::string> uploadKeyForFile(std::string path) {
  auto job = [path] { return md5HexOfFile(path); };
  std::string digest = co_await core::runOnWorker(std::move(job));
  co_return digest + fileExtension(path);
}

core::Task<std::string> uploadKeyOrEmpty(std::string path) {
  try {
    co_return co_await uploadKeyForFile(path);
  } catch (const std::exception& e) {
    core::appLog(std::string("[upload] no object key: ") + e.what());
  }
  co_return std::string();
}

std::optional<std::string> pathOfDroppedItem(const std::string& uri) {
  const auto colon = uri.find(':');
  if (colon == std::string::npos || uri.compare(0, colon, "file") != 0) return std::nullopt;
  GError* error = nullptr;
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, &error);
  g_clear_error(&error);
  const bool local = host == nullptr || std::strcmp(host, "localhost") == 0;
  g_free(host);
  std::optional<std::string> out;
  if (path && local) out = path;
  g_free(path);
  return out;
}

}  // namespace files
