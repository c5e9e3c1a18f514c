#include "features/files/object_store_http.h"

#include <libsoup/soup.h>

#include "core/async/completer.h"
#include "features/files/object_store_answers.h"
#include "features/files/object_store_error.h"

namespace files {

namespace {

// Parts go out in parallel, and the form and the region query may share the host.
constexpr int kMaxConnectionsPerHost = 6;
// Seconds without any progress on a connection before the exchange fails.
constexpr guint kIoTimeoutSeconds = 60;

SoupSession* storeSession() {
  static SoupSession* session = [] {
    return soup_session_new_with_options("max-conns-per-host", kMaxConnectionsPerHost, "timeout",
                                         kIoTimeoutSeconds, "user-agent", "larkbay", nullptr);
  }();
  return session;
}

struct Exchange {
  core::Completer<StoreResponse> done;
  core::CancelToken cancel;
  SoupMessage* message = nullptr;
  std::function<void(std::int64_t)> onBodyWritten;
  gulong wroteHandler = 0;
};

void onWrote(SoupMessage*, guint chunk, gpointer data) {
  auto* exchange = static_cast<Exchange*>(data);
  if (exchange->onBodyWritten) exchange->onBodyWritten(static_cast<std::int64_t>(chunk));
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
  if (exchange->wroteHandler)
    g_signal_handler_disconnect(exchange->message, exchange->wroteHandler);
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!bytes) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      exchange->done.fail(std::make_exception_ptr(core::Cancelled(exchange->cancel.reason())));
    } else {
      exchange->done.fail(std::make_exception_ptr(
          ObjectStoreError(std::string("object store: ") + error->message)));
    }
    g_error_free(error);
    g_object_unref(exchange->message);
    return;
  }
  StoreResponse response;
  response.status = static_cast<int>(soup_message_get_status(exchange->message));
  gsize size = 0;
  const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  response.body.assign(raw ? raw : "", size);
  g_bytes_unref(bytes);
  g_object_unref(exchange->message);
  exchange->done.complete(std::move(response));
}

// Stops the exchange when the awaiting frame is destroyed before the answer (an upload
// dropped half-way), so its body does not go on streaming to the store.
class DropGuard {
 public:
  explicit DropGuard(core::CancelToken token) : token_(std::move(token)) {}
  DropGuard(const DropGuard&) = delete;
  DropGuard& operator=(const DropGuard&) = delete;
  ~DropGuard() {
    if (armed_) token_.cancel(kDropped);
  }
  void disarm() { armed_ = false; }

 private:
  static constexpr const char* kDropped = "上传已放弃";
  core::CancelToken token_;
  bool armed_ = true;
};

}  // namespace

std::shared_ptr<GBytes> bytesOf(std::string data) {
  auto* owned = new std::string(std::move(data));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  return std::shared_ptr<GBytes>(bytes, g_bytes_unref);
}

core::Task<StoreResponse> sendToStore(StoreRequest request, core::CancelToken cancel) {
  cancel.throwIfCancelled();
  SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
  if (!message) throw ObjectStoreError("not a valid object store address: " + request.url);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.body) {
    soup_message_set_request_body_from_bytes(
        message, request.contentType.empty() ? nullptr : request.contentType.c_str(),
        request.body.get());
  }
  // The caller's cancel reaches the exchange through a token of its own, which a dropped
  // frame cancels too.
  core::CancelToken own;
  core::CancelRegistration link =
      cancel.onCancel([own](const std::string& reason) { own.cancel(reason); });
  DropGuard dropGuard(own);
  auto* exchange = new Exchange{core::Completer<StoreResponse>(), own, message,
                                std::move(request.onBodyWritten), 0};
  if (exchange->onBodyWritten) {
    exchange->wroteHandler =
        g_signal_connect(message, "wrote-body-data", G_CALLBACK(onWrote), exchange);
  }
  core::Task<StoreResponse> answer = exchange->done.task();
  soup_session_send_and_read_async(storeSession(), message, G_PRIORITY_DEFAULT, own.gcancellable(),
                                   onSent, exchange);
  StoreResponse response = co_await std::move(answer);
  dropGuard.disarm();
  co_return response;
}

void throwStoreStatus(const std::string& what, const StoreResponse& response) {
  const std::string error = storeErrorText(response.body);
  const std::string detail = error.empty() ? "" : ": " + error;
  throw ObjectStoreError(what + " failed with HTTP " + std::to_string(response.status) + detail,
                         response.status);
}

}  // namespace files
