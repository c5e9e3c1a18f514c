#include "core/ws/ws_channel.h"

#include <libsoup/soup.h>

#include <exception>
#include <string>

#include "core/async/main_context.h"
#include "core/log/log.h"

namespace core {

namespace {

// libsoup closes the link on a frame above its limit, so its limit stays well above ours
// and a frame too large for us is dropped here with the link kept.
constexpr guint64 kMaxIncomingPayload = 32ull * 1024 * 1024;

SoupSession* wsSession() {
  static SoupSession* session = soup_session_new();  // one for the process
  return session;
}

int liveChannelCount = 0;
int lingeringCount = 0;

bool isNetworkError(const GError* error) {
  return error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR ||
         error->domain == G_TLS_ERROR;
}

// Ends a connection we no longer listen to. An open one is closed properly and kept alive
// until libsoup reports it closed, so the close frame still goes out.
void release(SoupWebsocketConnection* connection) {
  const SoupWebsocketState state = soup_websocket_connection_get_state(connection);
  if (state == SOUP_WEBSOCKET_STATE_CLOSED) {
    g_object_unref(connection);
    return;
  }
  ++lingeringCount;
  g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) {
                     --lingeringCount;
                     g_object_unref(c);
                   }),
                   nullptr);
  if (state == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
}

}  // namespace

std::shared_ptr<WsChannel> WsChannel::open(const std::string& url) {
  std::shared_ptr<WsChannel> channel(new WsChannel());
  channel->start(url);
  return channel;
}

WsChannel::WsChannel() { ++liveChannelCount; }

WsChannel::~WsChannel() {
  close();
  --liveChannelCount;
}

int WsChannel::liveChannels() { return liveChannelCount; }
int WsChannel::lingeringConnections() { return lingeringCount; }

void WsChannel::start(const std::string& url) {
  SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
  if (!message) {
    failed_ = true;
    opened_.fail(std::make_exception_ptr(
        WsOpenError(WsOpenError::Kind::Channel, "invalid WebSocket address: " + url)));
    return;
  }
  cancellable_ = g_cancellable_new();
  // The box outlives this channel if the channel goes first; the callback always runs.
  auto* box = new std::weak_ptr<WsChannel>(weak_from_this());
  soup_session_websocket_connect_async(wsSession(), message, nullptr, nullptr, G_PRIORITY_DEFAULT,
                                       cancellable_, &WsChannel::onConnected, box);
  g_object_unref(message);
}

void WsChannel::onConnected(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<std::weak_ptr<WsChannel>> box(static_cast<std::weak_ptr<WsChannel>*>(data));
  GError* error = nullptr;
  SoupWebsocketConnection* connection =
      soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
  std::shared_ptr<WsChannel> self = box->lock();
  if (!self || self->closed_) {
    if (connection) release(connection);
    g_clear_error(&error);
    return;
  }
  if (connection) {
    self->adopt(connection);
  } else {
    self->fail(error);
    g_clear_error(&error);
  }
}

void WsChannel::adopt(SoupWebsocketConnection* connection) {
  connection_ = connection;
  soup_websocket_connection_set_max_incoming_payload_size(connection_, kMaxIncomingPayload);
  g_signal_connect(connection_, "message", G_CALLBACK(&WsChannel::onMessage), this);
  g_signal_connect(connection_, "error", G_CALLBACK(&WsChannel::onError), this);
  g_signal_connect(connection_, "closed", G_CALLBACK(&WsChannel::onClosed), this);
  opened_.complete();
}

void WsChannel::fail(const GError* error) {
  failed_ = true;
  const auto kind = isNetworkError(error) ? WsOpenError::Kind::Socket : WsOpenError::Kind::Channel;
  opened_.fail(std::make_exception_ptr(WsOpenError(kind, error->message)));
}

Task<void> WsChannel::ready() { return opened_.task(); }

int WsChannel::readyState() const {
  if (closed_ || failed_) return kClosed;
  if (!connection_) return kConnecting;
  switch (soup_websocket_connection_get_state(connection_)) {
    case SOUP_WEBSOCKET_STATE_OPEN:
      return kOpen;
    case SOUP_WEBSOCKET_STATE_CLOSING:
      return kClosing;
    case SOUP_WEBSOCKET_STATE_CLOSED:
      return kClosed;
  }
  return kClosed;
}

int WsChannel::closeCode() const {
  return connection_ ? soup_websocket_connection_get_close_code(connection_) : 0;
}

void WsChannel::listen(Listener listener) {
  listener_ = std::move(listener);
  listening_ = true;
  if (pending_.empty() || flushPosted_) return;
  flushPosted_ = true;
  postToMain([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->flushPosted_ = false;
      self->flush();
    }
  });
}

void WsChannel::stopListening() {
  listening_ = false;
  listener_ = {};
  pending_.clear();
}

void WsChannel::sendText(const std::string& text) {
  if (readyState() != kOpen) throw std::runtime_error("the WebSocket is not open");
  soup_websocket_connection_send_text(connection_, text.c_str());
}

void WsChannel::close() {
  if (closed_) return;
  closed_ = true;
  stopListening();
  if (cancellable_) {
    g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
  }
  if (connection_) {
    g_signal_handlers_disconnect_by_data(connection_, this);
    release(std::exchange(connection_, nullptr));
  }
}

void WsChannel::push(Event event) {
  auto self = shared_from_this();  // the listener may close and drop this channel
  // Keep the order: while older events wait for the flush, newer ones queue behind them.
  if (listening_ && pending_.empty() && !flushPosted_) {
    deliver(event);
  } else {
    pending_.push_back(std::move(event));
  }
}

void WsChannel::flush() {
  auto self = shared_from_this();  // a listener may drop the last other reference
  while (listening_ && !pending_.empty()) {
    Event event = std::move(pending_.front());
    pending_.pop_front();
    deliver(event);
  }
}

void WsChannel::deliver(Event& event) {
  // Runs inside libsoup's signal emission: nothing may escape into C code.
  Listener listener = listener_;
  try {
    if (auto* frame = std::get_if<WsFrame>(&event)) {
      if (listener.onFrame) listener.onFrame(*frame);
    } else if (auto* error = std::get_if<std::string>(&event)) {
      if (listener.onError) listener.onError(*error);
    } else if (listener.onDone) {
      listener.onDone();
    }
  } catch (const std::exception& e) {
    appLog(std::string("[ws] listener threw: ") + e.what());
  } catch (...) {
    appLog("[ws] listener threw an unknown exception");
  }
}

void WsChannel::onMessage(SoupWebsocketConnection*, int type, GBytes* message, void* self) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  if (size > kMaxWsFrameBytes) {
    appLog("[ws] frame of " + std::to_string(size) + " bytes dropped (limit " +
           std::to_string(kMaxWsFrameBytes) + ")");
    return;
  }
  WsFrame frame{type == SOUP_WEBSOCKET_DATA_BINARY, std::string(data ? data : "", size)};
  static_cast<WsChannel*>(self)->push(std::move(frame));
}

void WsChannel::onError(SoupWebsocketConnection* connection, GError* error, void* self) {
  // libsoup reports every further bad read of a connection it is already closing; that is
  // still the one failure whose end is about to arrive.
  if (soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN) return;
  static_cast<WsChannel*>(self)->push(std::string(error ? error->message : "unknown error"));
}

void WsChannel::onClosed(SoupWebsocketConnection*, void* self) {
  static_cast<WsChannel*>(self)->push(Done{});
}

}  // namespace core
