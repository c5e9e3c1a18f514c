#include "features/files/object_store_http.h"

#include <libsoup/soup.h>

#include <optional>

#include "core/api/soup_exchange.h"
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

// Reports the body chunks as they go out, for as long as the exchange's frame lives.
class BodyWrittenWatch {
 public:
  BodyWrittenWatch(SoupMessage* message, std::function<void(std::int64_t)> onWritten)
      : message_(message), onWritten_(std::move(onWritten)) {
    if (onWritten_) {
      handler_ = g_signal_connect(message_, "wrote-body-data", G_CALLBACK(onChunk), this);
    }
  }
  BodyWrittenWatch(const BodyWrittenWatch&) = delete;
  BodyWrittenWatch& operator=(const BodyWrittenWatch&) = delete;
  ~BodyWrittenWatch() {
    if (handler_) g_signal_handler_disconnect(message_, handler_);
  }

 private:
  static void onChunk(SoupMessage*, guint chunk, gpointer data) {
    static_cast<BodyWrittenWatch*>(data)->onWritten_(static_cast<std::int64_t>(chunk));
  }

  SoupMessage* message_;
  std::function<void(std::int64_t)> onWritten_;
  gulong handler_ = 0;
};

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
  std::unique_ptr<SoupMessage, decltype(&g_object_unref)> owned(message, g_object_unref);
  BodyWrittenWatch watch(message, std::move(request.onBodyWritten));
  core::SoupAnswer answer;
  std::optional<std::string> failure;
  try {
    auto sending = core::sendAndRead(storeSession(), message, own);
    answer = co_await std::move(sending);
  } catch (const core::TransportError& e) {
    failure = e.what();
  }
  if (failure) throw ObjectStoreError("object store: " + *failure);
  StoreResponse response;
  response.status = answer.status;
  response.body = std::move(answer.body);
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
