// WsChannel: one WebSocket client connection over libsoup, with the ready state and close
// code of the connection and a single listener for what arrives.
//
//   auto channel = core::WsChannel::open("wss://host/ws");   // the handshake starts
//   co_await channel->ready();                                // WsOpenError on failure
//   channel->listen({.onFrame = ..., .onError = ..., .onDone = ...});
//   channel->sendText(json);
//
// Errors are reported while the connection is open; once it is closing only its end is.
// Frames, errors and the end of the connection that arrive before listen() are kept and
// handed to the listener in a later loop turn, so nothing is lost between the handshake
// and the first listener. stopListening() drops the listener and anything still kept.
// close() (or destroying the channel) ends the connection; the listener hears nothing of
// it. Main loop only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "core/async/completer.h"
#include "core/async/task.h"
#include "core/ws/ws_frame.h"

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;
typedef struct _GError GError;
typedef struct _GBytes GBytes;

namespace core {

// The largest frame handed on; the largest message the service sends fits well within it.
// A larger one is dropped and logged, and the connection stays.
inline constexpr std::size_t kMaxWsFrameBytes = 4 * 1024 * 1024;

// Why a connection could not be opened: the network (refused, unreachable, name lookup,
// TLS) or the WebSocket handshake itself.
class WsOpenError : public std::runtime_error {
 public:
  enum class Kind { Socket, Channel };
  WsOpenError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class WsChannel : public std::enable_shared_from_this<WsChannel> {
 public:
  // As the WebSocket API numbers them.
  static constexpr int kConnecting = 0;
  static constexpr int kOpen = 1;
  static constexpr int kClosing = 2;
  static constexpr int kClosed = 3;

  struct Listener {
    std::function<void(const WsFrame&)> onFrame;
    std::function<void(const std::string& error)> onError;
    std::function<void()> onDone;
  };

  // Starts the handshake with `url` (ws:// or wss://).
  static std::shared_ptr<WsChannel> open(const std::string& url);
  ~WsChannel();
  WsChannel(const WsChannel&) = delete;
  WsChannel& operator=(const WsChannel&) = delete;

  // Ends when the connection is open; fails with WsOpenError. Only once per channel.
  Task<void> ready();

  int readyState() const;
  // The close code the connection ended with; 0 while it has none.
  int closeCode() const;

  void listen(Listener listener);
  void stopListening();

  // Live counts, so tests can tell that dropped links leave nothing behind: channels not
  // yet destroyed, and released connections still waiting for their close to finish.
  static int liveChannels();
  static int lingeringConnections();

  // Throws std::runtime_error unless the connection is open.
  void sendText(const std::string& text);
  void close();

 private:
  struct Done {};
  using Event = std::variant<WsFrame, std::string, Done>;

  WsChannel();
  void start(const std::string& url);
  void adopt(SoupWebsocketConnection* connection);
  void fail(const GError* error);
  void push(Event event);
  void flush();
  void deliver(Event& event);

  static void onConnected(GObject* source, GAsyncResult* result, void* data);
  static void onMessage(SoupWebsocketConnection*, int type, GBytes* message, void* self);
  static void onError(SoupWebsocketConnection*, GError* error, void* self);
  static void onClosed(SoupWebsocketConnection*, void* self);

  Completer<void> opened_;
  GCancellable* cancellable_ = nullptr;
  SoupWebsocketConnection* connection_ = nullptr;
  bool failed_ = false;
  bool closed_ = false;
  Listener listener_;
  bool listening_ = false;
  bool flushPosted_ = false;
  std::deque<Event> pending_;
};

}  // namespace core
