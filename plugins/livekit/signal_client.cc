/*
 * Builds the join and resume addresses and runs one WebSocket link at a time, turning binary
 * frames into SignalResponse messages for the response sink. An attempt goes from open to
 * onConnected, which either keeps the connection or goes on through askReason to learn why it was
 * refused; finishOpen then reports the outcome. Asynchronous calls hold the client weakly, but the
 * message and closed handlers hold a bare pointer, so they are disconnected before the connection
 * is let go. Closing cancels a pending attempt and leaves its callback uncalled.
 */
#include "plugins/livekit/signal_client.h"

#include <utility>

namespace plugins::livekit {

namespace {

// libsoup closes a link on a frame above its limit: ours is far above any signalling frame.
constexpr guint64 kMaxIncomingPayload = 32ull * 1024 * 1024;
constexpr const char* kSignalPath = "/rtc";

// No reserved character is exempted and non-ASCII bytes are escaped too, so a value cannot end its
// query parameter early: "a+b&c" becomes "a%2Bb%26c".
std::string escaped(const std::string& text) {
  char* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = e;
  g_free(e);
  return out;
}

std::string websocketBase(std::string server) {
  if (server.rfind("http://", 0) == 0) server = "ws://" + server.substr(7);
  if (server.rfind("https://", 0) == 0) server = "wss://" + server.substr(8);
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server;
}

using Box = std::weak_ptr<SignalClient>;

// One validate request in flight.
struct Ask {
  Box client;
  std::string fallback;
  // An owned reference, so the status can still be read when the answer arrives; onValidated
  // releases it.
  SoupMessage* message;
};

}  // namespace

std::string signalUrl(const std::string& server, const std::string& token,
                      const SignalOptions& options, const std::string& resumeSid) {
  std::string url = websocketBase(server) + kSignalPath + "?access_token=" + escaped(token) +
                    "&auto_subscribe=" + (options.autoSubscribe ? "1" : "0") + "&sdk=" + kSdkName +
                    "&version=" + kSdkVersion + "&protocol=" + std::to_string(kProtocolVersion) +
                    "&adaptive_stream=" + (options.adaptiveStream ? "1" : "0");
  if (!resumeSid.empty()) url += "&reconnect=1&sid=" + escaped(resumeSid);
  return url;
}

std::string validateUrl(const std::string& signalAddress) {
  std::string url = signalAddress;
  if (url.rfind("ws://", 0) == 0) url = "http://" + url.substr(5);
  if (url.rfind("wss://", 0) == 0) url = "https://" + url.substr(6);
  const auto query = url.find('?');
  const auto path = url.rfind(kSignalPath, query);
  if (path == std::string::npos) return url;
  return url.substr(0, path) + kSignalPath + "/validate" +
         (query == std::string::npos ? "" : url.substr(query));
}

std::shared_ptr<SignalClient> SignalClient::create(ResponseSink responses, ClosedSink closed) {
  std::shared_ptr<SignalClient> client(new SignalClient());
  client->responses_ = std::move(responses);
  client->closed_ = std::move(closed);
  client->session_ = soup_session_new();
  return client;
}

SignalClient::~SignalClient() {
  close();
  g_clear_object(&session_);
}

// An earlier link or attempt is dropped first, without its callback. close() raises closing_, so
// the flag is lowered after it; otherwise the new link's end would go unreported. An address
// libsoup cannot parse fails `done` before open() returns.
void SignalClient::open(const std::string& url, OpenSink done) {
  close();
  closing_ = false;
  url_ = url;
  opening_ = std::move(done);
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
  if (!message) {
    // Not the address itself: it holds the token.
    finishOpen(false, "invalid LiveKit server address");
    return;
  }
  cancellable_ = g_cancellable_new();
  soup_session_websocket_connect_async(session_, message, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                       cancellable_, &SignalClient::onConnected,
                                       new Box(weak_from_this()));
  g_object_unref(message);
}

void SignalClient::onConnected(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Box> box(static_cast<Box*>(data));
  GError* error = nullptr;
  SoupWebsocketConnection* connection =
      soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
  auto self = box->lock();
  // After a cancel, close() has already dropped this attempt and a newer open() may have stored
  // its own callback, so the client is left untouched. The finish call hands over a reference,
  // which has to be released here if a connection did come back.
  if (!self || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    if (connection) g_object_unref(connection);
    g_clear_error(&error);
    return;
  }
  if (!connection) {
    const std::string why = error ? error->message : "the signalling link did not open";
    g_clear_error(&error);
    self->askReason(why);
    return;
  }
  self->connection_ = connection;
  soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxIncomingPayload);
  // The server pings on its own schedule in the protocol; the link's keepalive is not needed.
  soup_websocket_connection_set_keepalive_interval(connection, 0);
  g_signal_connect(connection, "message", G_CALLBACK(&SignalClient::onMessage), self.get());
  g_signal_connect(connection, "closed", G_CALLBACK(&SignalClient::onClosed), self.get());
  self->finishOpen(true, "");
}

// A refused handshake says nothing of why: the validate address answers with the reason.
void SignalClient::askReason(const std::string& fallback) {
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, validateUrl(url_).c_str());
  if (!message) {
    finishOpen(false, fallback);
    return;
  }
  soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, cancellable_,
                                   &SignalClient::onValidated,
                                   new Ask{weak_from_this(), fallback, message});
}

void SignalClient::onValidated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  const guint status = soup_message_get_status(ask->message);
  g_object_unref(ask->message);
  auto self = ask->client.lock();
  std::string reason = ask->fallback;
  // Only an error status with a body replaces the fallback: "no permission" with status 401
  // becomes "no permission (401)". Otherwise the connect error stands.
  if (body && status >= 400) {
    gsize size = 0;
    const char* text = static_cast<const char*>(g_bytes_get_data(body, &size));
    if (size > 0) reason = std::string(text, size) + " (" + std::to_string(status) + ")";
  }
  if (body) g_bytes_unref(body);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (self && !cancelled) self->finishOpen(false, reason);
}

void SignalClient::finishOpen(bool ok, const std::string& error) {
  // Emptied before the call, so the callback may start another open() without losing the new
  // callback, and none runs twice.
  OpenSink done = std::exchange(opening_, {});
  if (done) done(ok, error);
}

bool SignalClient::isOpen() const {
  return connection_ &&
         soup_websocket_connection_get_state(connection_) == SOUP_WEBSOCKET_STATE_OPEN;
}

// Nothing is queued: false means the request was dropped. True means libsoup took the frame, not
// that the server received it.
bool SignalClient::send(const ::livekit::SignalRequest& request) {
  if (!isOpen()) return false;
  const std::string bytes = request.SerializeAsString();
  soup_websocket_connection_send_binary(connection_, bytes.data(), bytes.size());
  return true;
}

void SignalClient::onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  auto* self = static_cast<SignalClient*>(data);
  if (type != SOUP_WEBSOCKET_DATA_BINARY) return;
  gsize size = 0;
  const void* bytes = g_bytes_get_data(message, &size);
  ::livekit::SignalResponse response;
  if (!response.ParseFromArray(bytes, static_cast<int>(size))) return;
  auto keep = self->shared_from_this();  // a handler may drop the room that owns us
  if (self->responses_) self->responses_(response);
}

void SignalClient::onClosed(SoupWebsocketConnection* connection, gpointer data) {
  auto* self = static_cast<SignalClient*>(data);
  // The closed sink may release the last owner. connection_ is cleared before the sink runs, so
  // isOpen() is already false there and the sink may open a new link.
  auto keep = self->shared_from_this();
  g_signal_handlers_disconnect_by_data(connection, self);
  if (self->connection_ == connection) {
    g_object_unref(std::exchange(self->connection_, nullptr));
  }
  if (!self->closing_ && self->closed_) self->closed_("");
}

void SignalClient::close() {
  closing_ = true;
  opening_ = {};
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
  if (!connection_) return;
  // Clearing the member makes isOpen() false at once, and our handlers go before the close starts,
  // so neither late frames nor the close itself reach the sinks.
  SoupWebsocketConnection* connection = std::exchange(connection_, nullptr);
  g_signal_handlers_disconnect_by_data(connection, this);
  if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
    // Kept until the close frame is out.
    g_signal_connect(connection, "closed",
                     G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }),
                     nullptr);
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  } else {
    g_object_unref(connection);
  }
}

}  // namespace plugins::livekit
