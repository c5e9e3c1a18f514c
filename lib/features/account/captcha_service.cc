/*
 * Fetches a captcha with an empty POST on a libsoup session kept for this purpose, and bridges
 * libsoup's callbacks to a coroutine. getCaptcha builds the message, creates a heap-allocated
 * Exchange for it and suspends on the exchange's completer; the connect timer and the
 * network-event handler work on the same exchange until onSent takes it over, settles the
 * completer and frees it. The resumed coroutine then turns the JSON into a CaptchaData or an
 * error. The callbacks come from the GLib main loop, so it must be running.
 */
#include "features/account/captcha_service.h"

#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/async/completer.h"
#include "core/config/settings.h"
#include "core/text/json_text.h"

namespace account {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(8);
constexpr auto kReceiveTimeout = std::chrono::seconds(10);
constexpr int kOk = 1;
constexpr const char* kFallbackMessage = "获取验证码失败";

// Built on the first call and never released, so later requests share it and can reuse its
// connections.
SoupSession* captchaSession() {
  static SoupSession* session = [] {
    SoupSession* s = soup_session_new();
    // The I/O time-out bounds each wait for the answer; connecting has its own limit below.
    soup_session_set_timeout(s, static_cast<guint>(kReceiveTimeout.count()));
    return s;
  }();
  return session;
}

// State of one request, reached by raw pointer from the timer, the signal handler and the send.
// The send's callback owns it. `message` holds the reference from soup_message_new, which the
// destructor does not drop: onSent must unref it on each way out.
struct Exchange {
  core::Completer<std::string> done;
  SoupMessage* message;
  GCancellable* cancel = g_cancellable_new();
  guint connectTimer = 0;
  bool connectTimedOut = false;

  ~Exchange() {
    stopConnectTimer();
    g_object_unref(cancel);
  }
  void stopConnectTimer() {
    if (connectTimer) g_source_remove(connectTimer);
    connectTimer = 0;
  }
};

gboolean onConnectTimeout(gpointer data) {
  auto* exchange = static_cast<Exchange*>(data);
  // The source goes away with G_SOURCE_REMOVE, so its id is cleared first; otherwise ~Exchange
  // would remove it a second time. Nothing is freed here: the cancelled send still ends in onSent.
  exchange->connectTimer = 0;
  exchange->connectTimedOut = true;
  g_cancellable_cancel(exchange->cancel);
  return G_SOURCE_REMOVE;
}

void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
  if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<Exchange*>(data)->stopConnectTimer();
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  g_signal_handlers_disconnect_by_data(exchange->message, exchange.get());
  if (!bytes) {
    // A cancelled send reports only a cancellation, so the flag is asked first to name the
    // time-out.
    const std::string text = exchange->connectTimedOut ? "connection timed out"
                             : error                   ? error->message
                                                       : "no answer";
    exchange->done.fail(
        std::make_exception_ptr(core::ApiError(core::ApiError::Kind::Connection, text)));
    if (error) g_error_free(error);
    g_object_unref(exchange->message);
    return;
  }
  const int status = static_cast<int>(soup_message_get_status(exchange->message));
  gsize size = 0;
  const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string body(raw ? raw : "", size);
  g_bytes_unref(bytes);
  g_object_unref(exchange->message);
  if (status < 200 || status > 299) {
    exchange->done.fail(std::make_exception_ptr(core::ApiError(
        core::ApiError::Kind::BadResponse, "HTTP status " + std::to_string(status), status)));
    return;
  }
  exchange->done.complete(std::move(body));
}

// "host" and "host/" both give "host/v1/captcha/get".
std::string joinUrl(const std::string& base, const std::string& path) {
  if (!base.empty() && base.back() == '/') return base + path;
  return base + "/" + path;
}

}  // namespace

CaptchaService& CaptchaService::instance() {
  static CaptchaService* service = new CaptchaService();
  return *service;
}

CaptchaService::CaptchaService() = default;

std::string CaptchaService::baseUrl() const { return core::settings().chatApiBase; }

core::Task<CaptchaData> CaptchaService::getCaptcha() {
  const std::string url = joinUrl(baseUrl(), kCaptchaPath);
  SoupMessage* message = soup_message_new("POST", url.c_str());
  if (!message) {
    throw core::ApiError(core::ApiError::Kind::Unknown, "not a valid address: " + url);
  }
  // Only the content type: no token, no User-Agent of the API clients.
  GBytes* empty = g_bytes_new(nullptr, 0);
  soup_message_set_request_body_from_bytes(message, "application/json", empty);
  g_bytes_unref(empty);
  auto* exchange = new Exchange{core::Completer<std::string>(), message};
  // The task is taken before the send starts because onSent deletes the exchange; after the
  // co_await only the body may be used.
  core::Task<std::string> answer = exchange->done.task();
  g_signal_connect(message, "network-event", G_CALLBACK(onNetworkEvent), exchange);
  exchange->connectTimer =
      g_timeout_add(static_cast<guint>(std::chrono::milliseconds(kConnectTimeout).count()),
                    onConnectTimeout, exchange);
  soup_session_send_and_read_async(captchaSession(), message, G_PRIORITY_DEFAULT, exchange->cancel,
                                   onSent, exchange);
  const std::string body = co_await std::move(answer);

  const auto doc = core::parseJson(body);
  if (doc.is_discarded() || !doc.is_object()) {
    throw core::ApiError(core::ApiError::Kind::Decode, "the captcha answer is not a JSON object");
  }
  const auto code = doc.find("code");
  // Compared as a double, so 1 and 1.0 both pass; a string "1" is refused.
  if (code == doc.end() || !code->is_number() || code->get<double>() != kOk) {
    const auto msg = doc.find("msg");
    throw CaptchaError(msg != doc.end() && msg->is_string() ? msg->get<std::string>()
                                                            : kFallbackMessage);
  }
  const auto data = doc.find("data");
  co_return CaptchaData::fromJson(
      data != doc.end() && data->is_object() ? *data : nlohmann::json::object());
}

}  // namespace account
