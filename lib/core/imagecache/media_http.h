// MediaHttp: the HTTP client for stored media (CDN images, stickers, file probes).
//
//   core::MediaHttp http;
//   std::string bytes = co_await http.download(url, core::refererHeaders(), kMaxBytes, token, {});
//   core::HeadInfo info = co_await http.head(url, core::refererHeaders(), token);
//   std::int64_t n = co_await http.downloadToFile(url, core::refererHeaders(), fd, token, {});
//
// Its own libsoup session, separate from the service API's clients, so that the session
// token never travels to the CDN. Only http and https addresses are fetched; anything else
// (file:, data:, relative texts) fails with MediaHttpError before any I/O. A body longer
// than the caller's cap fails the download as soon as the cap is passed, so a server that
// lies in its HEAD answer or sends an endless body cannot fill the memory. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "core/config/media_urls.h"

typedef struct _SoupSession SoupSession;

namespace core {

class MediaHttpError : public std::runtime_error {
 public:
  explicit MediaHttpError(const std::string& message, int status = 0)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }  // the HTTP status, 0 when there was none

 private:
  int status_;
};

struct MediaProgress {
  std::int64_t received = 0;
  std::optional<std::int64_t> total;  // the announced length, when the server gave one
};

struct HeadInfo {
  int status = 0;
  std::string contentType;                    // "" when absent
  std::optional<std::int64_t> contentLength;  // absent or unreadable: none
};

// True for an absolute http:// or https:// address with a host.
bool isWebAddress(const std::string& url);

class MediaHttp {
 public:
  MediaHttp();
  ~MediaHttp();
  MediaHttp(const MediaHttp&) = delete;
  MediaHttp& operator=(const MediaHttp&) = delete;

  // The body of a 2xx answer (with `only200`, of a 200 answer). onProgress (may be empty)
  // runs on the main loop per chunk.
  Task<std::string> download(std::string url, HeaderMap headers, std::int64_t maxBytes,
                             CancelToken cancel, std::function<void(MediaProgress)> onProgress,
                             bool only200 = false);
  // Streams the body of a 2xx answer into the open file `fd` (a duplicate is taken, so the
  // caller may close its own at any time), written on the worker pool in batches, so memory
  // stays bounded whatever the size. The byte count written. A body shorter than its
  // announced length (a cut-off transfer) fails, as does one longer than maxBytes (0: no
  // limit). onProgress runs on the main loop per chunk received. With `only200`, any other
  // status fails.
  Task<std::int64_t> downloadToFile(std::string url, HeaderMap headers, int fd, CancelToken cancel,
                                    std::function<void(MediaProgress)> onProgress,
                                    std::int64_t maxBytes = 0, bool only200 = false);
  // The answer's headers; any status is returned, transport errors throw.
  Task<HeadInfo> head(std::string url, HeaderMap headers, CancelToken cancel);

  // Requests sent so far (benchmarks and tests).
  std::int64_t requestCount() const { return *requests_; }

 private:
  std::shared_ptr<SoupSession> session_;
  std::shared_ptr<std::int64_t> requests_ = std::make_shared<std::int64_t>(0);
};

}  // namespace core
