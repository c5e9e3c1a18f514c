#include "core/api/soup_exchange.h"

#include <libsoup/soup.h>

#include <memory>
#include <utility>

#include "core/async/completer.h"

namespace core {

namespace {

bool isConnectionFailure(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return true;
  if (error->domain != G_IO_ERROR) return false;
  switch (error->code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_NOT_CONNECTED:
    case G_IO_ERROR_PROXY_FAILED:
      return true;
    default:
      return false;
  }
}

struct PendingExchange {
  Completer<SoupAnswer> done;
  CancelToken cancel;
  SoupMessage* message;
};

void onExchangeRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingExchange> exchange(static_cast<PendingExchange*>(data));
  GError* error = nullptr;
  GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  if (!bytes) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      exchange->done.fail(std::make_exception_ptr(Cancelled(exchange->cancel.reason())));
    } else {
      exchange->done.fail(std::make_exception_ptr(
          TransportError(error->message ? error->message : "transport failure",
                         isConnectionFailure(error))));
    }
    g_error_free(error);
    g_object_unref(exchange->message);
    return;
  }
  SoupAnswer answer;
  answer.status = static_cast<int>(soup_message_get_status(exchange->message));
  gsize size = 0;
  const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  answer.body.assign(raw ? raw : "", size);
  g_bytes_unref(bytes);
  g_object_unref(exchange->message);
  exchange->done.complete(std::move(answer));
}

}  // namespace

Task<SoupAnswer> sendAndRead(SoupSession* session, SoupMessage* message, CancelToken cancel) {
  cancel.throwIfCancelled();
  auto* exchange =
      new PendingExchange{Completer<SoupAnswer>(), cancel, SOUP_MESSAGE(g_object_ref(message))};
  Task<SoupAnswer> answer = exchange->done.task();
  soup_session_send_and_read_async(session, message, G_PRIORITY_DEFAULT, cancel.gcancellable(),
                                   onExchangeRead, exchange);
  co_return co_await std::move(answer);
}

}  // namespace core
