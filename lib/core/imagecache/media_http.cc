#include "core/imagecache/media_http.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/async/completer.h"
#include "core/async/worker.h"
#include "core/files/unique_fd.h"
#include "core/imagecache/soup_stream.h"

namespace core {

namespace {

// Bytes gathered before one write on the worker pool: few thread hops, bounded memory.
constexpr std::size_t kFileWriteBatch = 1024 * 1024;
constexpr guint kIdleTimeoutSeconds = 30;
constexpr int kMaxConnections = 16;
constexpr int kMaxConnectionsPerHost = 6;

// A GCancellable of one exchange: cancelled by the caller's token, and by the exchange's own
// end, so that an abandoned await also stops the network work.
class ExchangeCancel {
 public:
  explicit ExchangeCancel(const CancelToken& token)
      : token_(token), cancellable_(g_cancellable_new(), GObjectUnref{}) {
    std::shared_ptr<GCancellable> c = cancellable_;
    registration_ = token.onCancel([c](const std::string&) { g_cancellable_cancel(c.get()); });
  }
  ~ExchangeCancel() {
    registration_.reset();
    g_cancellable_cancel(cancellable_.get());
  }
  GCancellable* get() const { return cancellable_.get(); }
  [[noreturn]] void rethrow(const ErrorPtr& error) const {
    const bool cancelled = g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
    std::string message = error ? error->message : "unknown error";
    if (cancelled) throw Cancelled(token_.reason().empty() ? "cancelled" : token_.reason());
    throw MediaHttpError(message);
  }

 private:
  CancelToken token_;
  std::shared_ptr<GCancellable> cancellable_;
  CancelRegistration registration_;
};

using StreamOutcome = SoupStreamOutcome;
using BytesOutcome = SoupChunkOutcome;

GPtr<SoupMessage> newMessage(const char* method, const std::string& url, const HeaderMap& headers) {
  if (!isWebAddress(url)) throw MediaHttpError("not an http or https address: " + url);
  GPtr<SoupMessage> message(soup_message_new(method, url.c_str()));
  if (!message) throw MediaHttpError("not a valid address: " + url);
  SoupMessageHeaders* h = soup_message_get_request_headers(message.get());
  for (const auto& [name, value] : headers) {
    soup_message_headers_replace(h, name.c_str(), value.c_str());
  }
  return message;
}

std::optional<std::int64_t> announcedLength(SoupMessage* message) {
  SoupMessageHeaders* h = soup_message_get_response_headers(message);
  if (soup_message_headers_get_encoding(h) != SOUP_ENCODING_CONTENT_LENGTH) return std::nullopt;
  return static_cast<std::int64_t>(soup_message_headers_get_content_length(h));
}

Task<std::string> downloadOn(std::shared_ptr<SoupSession> session,
                             std::shared_ptr<std::int64_t> requests, std::string url,
                             HeaderMap headers, std::int64_t maxBytes, CancelToken token,
                             std::function<void(MediaProgress)> onProgress, bool only200) {
  token.throwIfCancelled();
  GPtr<SoupMessage> message = newMessage(SOUP_METHOD_GET, url, headers);
  ExchangeCancel cancel(token);
  ++*requests;
  StreamOutcome sent = co_await sendForStream(session.get(), message.get(), cancel.get());
  if (!sent.value) cancel.rethrow(sent.error);
  GPtr<GInputStream> stream = std::move(sent.value);

  const int status = static_cast<int>(soup_message_get_status(message.get()));
  if (status < 200 || status > 299 || (only200 && status != 200)) {
    throw MediaHttpError("HTTP status " + std::to_string(status), status);
  }
  MediaProgress progress{0, announcedLength(message.get())};
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes: " + url;
  if (progress.total && *progress.total > maxBytes) throw MediaHttpError(tooLarge, status);

  std::string body;
  if (progress.total) body.reserve(static_cast<std::size_t>(*progress.total));
  for (;;) {
    BytesOutcome read = co_await readStreamChunk(stream.get(), cancel.get());
    if (!read.value) cancel.rethrow(read.error);
    BytesPtr chunk = std::move(read.value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
    if (size == 0) break;
    if (static_cast<std::int64_t>(body.size() + size) > maxBytes) {
      throw MediaHttpError(tooLarge, status);
    }
    body.append(data, size);
    progress.received = static_cast<std::int64_t>(body.size());
    if (onProgress) onProgress(progress);
  }
  co_return body;
}

// Writes all of `bytes` to the file; throws MediaHttpError with the system's reason.
void writeAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw MediaHttpError(std::string("cannot write the file: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

Task<void> writeBatch(std::shared_ptr<UniqueFd> file, std::string bytes) {
  auto job = [file, bytes = std::move(bytes)] { writeAllTo(file->get(), bytes); };
  co_await runOnWorker(std::move(job));
}

Task<std::int64_t> downloadToFileOn(std::shared_ptr<SoupSession> session,
                                    std::shared_ptr<std::int64_t> requests, std::string url,
                                    HeaderMap headers, std::shared_ptr<UniqueFd> file,
                                    CancelToken token,
                                    std::function<void(MediaProgress)> onProgress,
                                    std::int64_t maxBytes, bool only200) {
  token.throwIfCancelled();
  if (file->get() < 0) throw MediaHttpError("no file to write to");
  GPtr<SoupMessage> message = newMessage(SOUP_METHOD_GET, url, headers);
  ExchangeCancel cancel(token);
  ++*requests;
  StreamOutcome sent = co_await sendForStream(session.get(), message.get(), cancel.get());
  if (!sent.value) cancel.rethrow(sent.error);
  GPtr<GInputStream> stream = std::move(sent.value);

  const int status = static_cast<int>(soup_message_get_status(message.get()));
  if (status < 200 || status > 299 || (only200 && status != 200)) {
    throw MediaHttpError("HTTP status " + std::to_string(status), status);
  }
  MediaProgress progress{0, announcedLength(message.get())};
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes: " + url;
  if (maxBytes > 0 && progress.total && *progress.total > maxBytes) {
    throw MediaHttpError(tooLarge, status);
  }
  std::string batch;
  batch.reserve(kFileWriteBatch + kSoupReadChunk);
  for (;;) {
    BytesOutcome read = co_await readStreamChunk(stream.get(), cancel.get());
    if (!read.value) cancel.rethrow(read.error);
    BytesPtr chunk = std::move(read.value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(chunk.get(), &size));
    if (size == 0) break;
    progress.received += static_cast<std::int64_t>(size);
    if (maxBytes > 0 && progress.received > maxBytes) throw MediaHttpError(tooLarge, status);
    batch.append(data, size);
    if (batch.size() >= kFileWriteBatch) {
      auto write = writeBatch(file, std::exchange(batch, std::string()));
      co_await std::move(write);
      batch.reserve(kFileWriteBatch + kSoupReadChunk);
      token.throwIfCancelled();
    }
    if (onProgress) onProgress(progress);
  }
  if (progress.total && progress.received != *progress.total) {
    throw MediaHttpError("cut off after " + std::to_string(progress.received) + " of " +
                             std::to_string(*progress.total) + " bytes: " + url,
                         status);
  }
  if (!batch.empty()) {
    auto write = writeBatch(file, std::move(batch));
    co_await std::move(write);
  }
  co_return progress.received;
}

Task<HeadInfo> headOn(std::shared_ptr<SoupSession> session, std::shared_ptr<std::int64_t> requests,
                      std::string url, HeaderMap headers, CancelToken token) {
  token.throwIfCancelled();
  GPtr<SoupMessage> message = newMessage(SOUP_METHOD_HEAD, url, headers);
  ExchangeCancel cancel(token);
  ++*requests;
  StreamOutcome sent = co_await sendForStream(session.get(), message.get(), cancel.get());
  if (!sent.value) cancel.rethrow(sent.error);
  HeadInfo info;
  info.status = static_cast<int>(soup_message_get_status(message.get()));
  SoupMessageHeaders* h = soup_message_get_response_headers(message.get());
  if (const char* type = soup_message_headers_get_one(h, "Content-Type")) info.contentType = type;
  if (const char* length = soup_message_headers_get_one(h, "Content-Length")) {
    gchar* end = nullptr;
    const gint64 v = g_ascii_strtoll(length, &end, 10);
    if (end != length && *end == '\0' && v >= 0) info.contentLength = v;
  }
  co_return info;
}

}  // namespace

bool isWebAddress(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok =
      scheme && host && *host &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  g_uri_unref(uri);
  return ok;
}

MediaHttp::MediaHttp() {
  SoupSession* s =
      soup_session_new_with_options("timeout", kIdleTimeoutSeconds, "max-conns", kMaxConnections,
                                    "max-conns-per-host", kMaxConnectionsPerHost, nullptr);
  session_ = std::shared_ptr<SoupSession>(s, GObjectUnref{});
}

MediaHttp::~MediaHttp() = default;

Task<std::string> MediaHttp::download(std::string url, HeaderMap headers, std::int64_t maxBytes,
                                      CancelToken cancel,
                                      std::function<void(MediaProgress)> onProgress,
                                      bool only200) {
  return downloadOn(session_, requests_, std::move(url), std::move(headers), maxBytes,
                    std::move(cancel), std::move(onProgress), only200);
}

Task<std::int64_t> MediaHttp::downloadToFile(std::string url, HeaderMap headers, int fd,
                                             CancelToken cancel,
                                             std::function<void(MediaProgress)> onProgress,
                                             std::int64_t maxBytes, bool only200) {
  auto file = std::make_shared<UniqueFd>(fd >= 0 ? ::dup(fd) : -1);
  return downloadToFileOn(session_, requests_, std::move(url), std::move(headers), std::move(file),
                          std::move(cancel), std::move(onProgress), maxBytes, only200);
}

Task<HeadInfo> MediaHttp::head(std::string url, HeaderMap headers, CancelToken cancel) {
  return headOn(session_, requests_, std::move(url), std::move(headers), std::move(cancel));
}

}  // namespace core
