// A small WebDAV client on libsoup: folder listings (PROPFIND, Depth 1) and file downloads
// streamed into an open file, with Basic authentication on every request.
//
//   files::WebdavClient client("http://127.0.0.1:8080/", "alice", password);
//   std::vector<files::WebdavEntry> entries = co_await client.listDirectory("/dav");
//   std::int64_t n = co_await client.readFileTo("/dav/a.pdf", fd, onProgress, cancel);
//
// The credentials go only to the origin of the base address: a download redirected to
// another origin is followed once without them, and only to http or https. Each wait for
// the server (the answer's head, every chunk of a body) is limited by kWebdavTimeout on
// core::clock(); when it passes the request fails with an error whose text says
// "timed out". Main loop only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/task.h"

typedef struct _SoupSession SoupSession;

namespace files {

inline constexpr auto kWebdavTimeout = std::chrono::seconds(30);

class WebdavError : public std::runtime_error {
 public:
  explicit WebdavError(const std::string& message, int status = 0)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct WebdavEntry {
  std::string path;  // the listed folder's path and the name; "/" at the end for a folder
  bool isDirectory = false;
  std::string name;  // decoded
  std::int64_t size = 0;
  std::string etag;
};

// "/" + path + "/" with no doubled slashes at the ends.
std::string webdavFolderPath(const std::string& path);

// The entries of a 207 body for `folder` (as webdavFolderPath gives it): every response but
// the first (the folder itself) whose properties came with status 200 and whose decoded name
// is one segment (no "/", not "." or ".."); elements are matched by the DAV: namespace,
// whatever their prefix. Throws WebdavError when the body is no multistatus or its first
// response is not a collection.
std::vector<WebdavEntry> parseWebdavListing(const std::string& body, const std::string& folder);

// Received bytes and the announced length (0 when the server announced none).
using WebdavProgress = std::function<void(std::int64_t received, std::int64_t total)>;

class WebdavClient {
 public:
  WebdavClient(std::string baseUrl, std::string userName, std::string password);
  ~WebdavClient();
  WebdavClient(const WebdavClient&) = delete;
  WebdavClient& operator=(const WebdavClient&) = delete;

  const std::string& baseUrl() const { return baseUrl_; }
  // The address of a path under the base, each segment percent-encoded.
  std::string urlOf(const std::string& path) const;

  core::Task<std::vector<WebdavEntry>> listDirectory(std::string path,
                                                     core::CancelToken cancel = core::CancelToken::none());
  // GET of the path written to `fd` as it arrives (a 3xx followed once); the bytes written.
  // A body shorter than its Content-Length fails as cut off; so does a body without one
  // (chunked, whose cut libsoup reports as its end) that ends short of `listedSize`, the
  // size the listing gave (0: none).
  core::Task<std::int64_t> readFileTo(std::string path, int fd, WebdavProgress onProgress,
                                      core::CancelToken cancel = core::CancelToken::none(),
                                      std::int64_t listedSize = 0);

 private:
  std::string baseUrl_;
  std::string authorization_;
  std::shared_ptr<SoupSession> session_;
};

}  // namespace files
