// WebSocketService: the one realtime connection of the process.
//
//   auto& link = core::WebSocketService::instance();
//   link.onAfterConnect = [] { return sendLogin(); };     // run after every connect
//   link.onMessage = [](const core::WsFrame& f) { ... };   // every incoming frame
//   link.startConnect();
//   sub_ = link.listenState([](const std::string& text) { showIndicator(text); });
//
// It resolves the address at every connect, opens the connection within 10 s, sends a
// "heartbeat" every 30 s and treats 25 s without any incoming frame after one as a dead
// link, reconnects with a jittered back-off (attempts bounded at 100000), reconnects when
// the network returns or the application is resumed, and publishes a state text
// ("已连接", "重连中", "连接中", "未连接") after every change; a connect after a drop also fires
// kWsLinkRestored on the app's bus. stopManually() ends it until the next connect(). Every
// timer runs on core::clock(). It knows nothing of the frames' meaning. Every line it logs
// goes to appLog. Main loop only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/bus/event_bus.h"
#include "core/state/subscription.h"
#include "core/ws/ws_frame.h"

namespace core {

class AppLifecycle;
class NetworkState;
class WsChannel;

inline constexpr char kWsStateConnected[] = "已连接";
inline constexpr char kWsStateReconnecting[] = "重连中";
inline constexpr char kWsStateConnecting[] = "连接中";
inline constexpr char kWsStateDisconnected[] = "未连接";
// A text event on the app's bus: the link is up again after a drop (not after the first
// connect, nor after a connect that follows stopManually()).
inline constexpr char kWsLinkRestored[] = "WS-LINK-RESTORED";

class WebSocketService {
 public:
  using FrameCallback = std::function<void(const WsFrame&)>;
  using AfterConnect = std::function<Task<void>()>;

  struct Options {
    std::shared_ptr<NetworkState> network;          // default: systemNetworkState()
    AppLifecycle* lifecycle = nullptr;              // default: AppLifecycle::instance()
    std::function<std::int64_t()> epochMillis;      // the jitter's source; default: wall clock
    std::function<Task<std::string>()> resolveUrl;  // default: resolveWebSocketUrl
  };

  // The process's link, made at first use.
  static WebSocketService& instance();

  WebSocketService();
  explicit WebSocketService(Options options);
  ~WebSocketService();
  WebSocketService(const WebSocketService&) = delete;
  WebSocketService& operator=(const WebSocketService&) = delete;

  // Receives every incoming frame, text or binary.
  FrameCallback onMessage;
  // Run and awaited after each successful open, before the heartbeat starts; connect()
  // fails without it. The task is started from a copy, so replacing it is safe.
  AfterConnect onAfterConnect;

  // True when connected afterwards (or already). Never throws.
  Task<bool> connect();
  // connect(), not waited for, owned by this service.
  void startConnect();

  // Sends {"seq", "cmd", "data"} when connected; otherwise logs and drops it.
  void sendCommand(const std::string& cmd, const nlohmann::ordered_json& data);
  void closeConnection();
  // The sign-out stop: no reconnection until the next connect().
  void stopManually();
  // The resume handling (the lifecycle observer calls it on "resumed").
  void onAppResumed();

  bool isConnected() const;
  std::string connectionStateText() const;
  int reconnectAttempts() const { return reconnectAttempts_; }
  bool connecting() const { return connecting_; }
  bool manualClose() const { return manualClose_; }

  // fn(state text) for every text published after this call, in a later loop turn.
  Subscription listenState(std::function<void(const std::string&)> fn);

 private:
  bool superseded(std::uint64_t attempt) const { return attempt != attempt_; }
  bool endAttempt(bool reconnect);
  bool closeAttempt();
  void listenToChannel();
  void onFrame(const WsFrame& frame);
  void onChannelError(const std::string& error);
  void onChannelDone();
  void startHeartbeat();
  void sendHeartbeat();
  void scheduleHeartbeat();
  void armHeartbeatTimeout();
  void cancelHeartbeat();
  void handleDisconnect(const std::string& reason);
  void scheduleReconnect();
  Task<void> onReconnectTimer();
  void watchNetworkForReconnect();
  void registerLifecycleObserver();
  void notifyStateChange();
  std::string readyStateText() const;

  Options options_;
  std::shared_ptr<WsChannel> channel_;
  TimerHandle heartbeatTimer_;
  TimerHandle heartbeatTimeoutTimer_;
  TimerHandle reconnectTimer_;
  Subscription connectivitySub_;
  Subscription lifecycleSub_;
  bool lifecycleRegistered_ = false;
  bool connecting_ = false;
  bool manualClose_ = false;
  bool linkedBefore_ = false;
  int reconnectAttempts_ = 0;
  // Raised by every connect(); an older one that is still running then ends quietly.
  std::uint64_t attempt_ = 0;
  EventBus stateStream_;
  TaskScope tasks_;  // last: its tasks end before the members they use
};

}  // namespace core
