#include "core/ws/websocket_service.h"

#include <glib.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>

#include "core/async/race.h"
#include "core/lifecycle/app_lifecycle.h"
#include "core/log/log.h"
#include "core/ws/network_state.h"
#include "core/ws/reconnect_delay.h"
#include "core/ws/request_frame.h"
#include "core/ws/websocket_url.h"
#include "core/ws/ws_channel.h"

namespace core {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 10s;
constexpr auto kHeartbeatInterval = 30s;
constexpr auto kHeartbeatTimeout = 25s;
constexpr int kMaxReconnectAttempts = 100000;
constexpr char kHeartbeatCmd[] = "heartbeat";

// Local date and time with microseconds: "2024-05-01 09:30:00.123456".
std::string localTimestamp() {
  GDateTime* now = g_date_time_new_now_local();
  gchar* text = g_date_time_format(now, "%Y-%m-%d %H:%M:%S.%f");
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return out;
}

std::int64_t wallClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

const char* errorKindName(WsOpenError::Kind kind) {
  return kind == WsOpenError::Kind::Socket ? "socket error" : "channel error";
}

}  // namespace

WebSocketService& WebSocketService::instance() {
  static auto* service = new WebSocketService();  // one link for the life of the process
  return *service;
}

WebSocketService::WebSocketService() : WebSocketService(Options{}) {}

WebSocketService::WebSocketService(Options options) : options_(std::move(options)) {
  if (!options_.network) options_.network = systemNetworkState();
  if (!options_.lifecycle) options_.lifecycle = &AppLifecycle::instance();
  if (!options_.epochMillis) options_.epochMillis = wallClockMillis;
  if (!options_.resolveUrl) options_.resolveUrl = resolveWebSocketUrl;
}

WebSocketService::~WebSocketService() {
  tasks_.cancelAll();
  lifecycleSub_.reset();
  connectivitySub_.reset();
  cancelHeartbeat();
  reconnectTimer_.cancel();
  if (channel_) channel_->close();
}

bool WebSocketService::isConnected() const {
  return channel_ && channel_->readyState() == WsChannel::kOpen && channel_->closeCode() == 0;
}

std::string WebSocketService::connectionStateText() const {
  if (isConnected()) return kWsStateConnected;
  if (reconnectAttempts_ > 0 && !manualClose_) return kWsStateReconnecting;
  if (connecting_ || (channel_ && channel_->readyState() == WsChannel::kConnecting)) {
    return kWsStateConnecting;
  }
  return kWsStateDisconnected;
}

std::string WebSocketService::readyStateText() const {
  return channel_ ? std::to_string(channel_->readyState()) : "null";
}

Subscription WebSocketService::listenState(std::function<void(const std::string&)> fn) {
  return stateStream_.on<std::string>(std::move(fn));
}

void WebSocketService::notifyStateChange() {
  const std::string text = connectionStateText();
  appLog("WS状态变化: " + text + " (readyState: " + readyStateText() + ")");
  stateStream_.fireEvent(text);
}

void WebSocketService::startConnect() { tasks_.spawn(connect()); }

Task<bool> WebSocketService::connect() {
  appLog("执行connect函数");
  if (connecting_) {
    appLog("WS正在连接中，跳过本次连接请求");
    co_return false;
  }
  if (isConnected()) {
    appLog("WS已连接，跳过本次连接请求");
    co_return true;
  }
  connecting_ = true;
  manualClose_ = false;
  notifyStateChange();
  const std::uint64_t attempt = ++attempt_;

  // The address.
  std::string url;
  std::string failure;
  try {
    closeConnection();
    if (manualClose_) co_return endAttempt(false);
    auto resolve = options_.resolveUrl;
    Task<std::string> resolving = resolve();
    url = co_await std::move(resolving);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (superseded(attempt)) co_return false;
  if (!failure.empty()) {
    appLog("WS连接过程异常: " + failure);
    co_return endAttempt(!manualClose_);
  }
  if (manualClose_) co_return endAttempt(false);

  // The connection.
  try {
    channel_ = WsChannel::open(url);
    Task<void> ready = channel_->ready();
    co_await withTimeout(std::move(ready), kConnectTimeout);
  } catch (const TimedOut&) {
    failure = "WS连接失败: WebSocket连接超时(10s)";
  } catch (const WsOpenError& e) {
    failure = std::string("WS连接失败 ") + errorKindName(e.kind()) + ": " + e.what();
  } catch (const std::exception& e) {
    failure = std::string("WS连接失败: ") + e.what();
  }
  if (superseded(attempt)) co_return false;
  if (failure.empty()) {
    const int readyState = channel_->readyState();
    if (readyState != WsChannel::kOpen) {
      appLog("WS连接失败，readyState不是OPEN: " + std::to_string(readyState));
      failure = "WS连接失败: WebSocket readyState is not OPEN";
    } else {
      appLog("WS连接成功，readyState: " + std::to_string(readyState));
    }
  }
  if (!failure.empty()) {
    appLog(failure);
    // A handshake left running could still open later, unheard and without a heartbeat.
    closeConnection();
    co_return endAttempt(!manualClose_);
  }
  if (manualClose_) co_return closeAttempt();

  // What follows an open.
  try {
    listenToChannel();
    reconnectAttempts_ = 0;
    notifyStateChange();
    if (!onAfterConnect) throw std::logic_error("WebSocketService.onAfterConnect 未设置");
    AfterConnect afterConnect = onAfterConnect;
    Task<void> login = afterConnect();
    co_await std::move(login);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (superseded(attempt)) co_return false;
  if (!failure.empty()) {
    appLog("WS连接后初始化失败: " + failure);
    closeConnection();
    co_return endAttempt(!manualClose_);
  }
  if (manualClose_) co_return closeAttempt();

  connecting_ = false;
  startHeartbeat();
  watchNetworkForReconnect();
  registerLifecycleObserver();
  appLog("WS连接完成，状态: " + connectionStateText());
  // Pushes sent while the link was down are gone: whoever keeps copies of server state
  // reloads it.
  if (std::exchange(linkedBefore_, true)) fireEvent(std::string(kWsLinkRestored));
  co_return true;
}

bool WebSocketService::endAttempt(bool reconnect) {
  connecting_ = false;
  notifyStateChange();
  if (reconnect) scheduleReconnect();
  return false;
}

bool WebSocketService::closeAttempt() {
  closeConnection();
  return endAttempt(false);
}

void WebSocketService::listenToChannel() {
  channel_->listen({
      .onFrame = [this](const WsFrame& frame) { onFrame(frame); },
      .onError = [this](const std::string& error) { onChannelError(error); },
      .onDone = [this] { onChannelDone(); },
  });
}

void WebSocketService::onFrame(const WsFrame& frame) {
  // Any frame at all proves the link alive.
  heartbeatTimeoutTimer_.cancel();
  if (onMessage) {
    FrameCallback deliver = onMessage;
    deliver(frame);
  }
}

void WebSocketService::onChannelError(const std::string& error) {
  appLog("WS错误: " + error);
  if (manualClose_) {
    appLog("WS主动关闭，忽略错误");
    return;
  }
  handleDisconnect("错误");
}

void WebSocketService::onChannelDone() {
  appLog("WS连接关闭 (onDone)");
  cancelHeartbeat();
  connecting_ = false;
  if (manualClose_) {
    appLog("WS主动关闭，不执行重连");
    notifyStateChange();
    return;
  }
  handleDisconnect("连接关闭");
}

void WebSocketService::closeConnection() {
  cancelHeartbeat();
  std::shared_ptr<WsChannel> channel = std::move(channel_);
  if (!channel) return;
  try {
    channel->stopListening();
    channel->close();
  } catch (const std::exception& e) {
    appLog(std::string("关闭WS连接异常: ") + e.what());
  }
}

void WebSocketService::stopManually() {
  appLog("主动停止WS");
  manualClose_ = true;
  linkedBefore_ = false;
  reconnectAttempts_ = 0;
  reconnectTimer_.cancel();
  connectivitySub_.reset();
  if (lifecycleRegistered_) {
    lifecycleSub_.reset();
    lifecycleRegistered_ = false;
  }
  closeConnection();
  notifyStateChange();
}

void WebSocketService::sendCommand(const std::string& cmd, const nlohmann::ordered_json& data) {
  if (!isConnected()) {
    appLog("WS发送失败，连接不可用: " + cmd + " (status: " + connectionStateText() +
           ", readyState: " + readyStateText() + ")");
    return;
  }
  try {
    channel_->sendText(buildRequestFrame(cmd, data));
  } catch (const std::exception& e) {
    appLog("WS发送失败: " + cmd + ", " + e.what());
  }
}

void WebSocketService::cancelHeartbeat() {
  heartbeatTimer_.cancel();
  heartbeatTimeoutTimer_.cancel();
}

void WebSocketService::startHeartbeat() {
  cancelHeartbeat();
  sendHeartbeat();
  scheduleHeartbeat();
}

void WebSocketService::scheduleHeartbeat() {
  heartbeatTimer_ = clock().schedule(kHeartbeatInterval, [this] {
    sendHeartbeat();
    scheduleHeartbeat();
  });
}

void WebSocketService::sendHeartbeat() {
  appLog("发送心跳 " + localTimestamp());
  sendCommand(kHeartbeatCmd, nlohmann::ordered_json::object());
  armHeartbeatTimeout();
}

void WebSocketService::armHeartbeatTimeout() {
  heartbeatTimeoutTimer_ = clock().schedule(kHeartbeatTimeout, [this] {
    appLog("心跳超时: " + localTimestamp());
    closeConnection();
    handleDisconnect("心跳超时");
  });
}

void WebSocketService::handleDisconnect(const std::string& reason) {
  appLog("WS断开处理: " + reason);
  notifyStateChange();
  scheduleReconnect();
}

void WebSocketService::scheduleReconnect() {
  if (manualClose_) {
    appLog("WS手动关闭，不调度重连");
    return;
  }
  if (isConnected()) {
    appLog("WS已连接，取消重连调度");
    return;
  }
  reconnectTimer_.cancel();
  if (reconnectAttempts_ >= kMaxReconnectAttempts) {
    appLog("WS达到最大重连次数(100000)，停止重连");
    notifyStateChange();
    return;
  }
  const auto delay = reconnectDelayFor(reconnectAttempts_, options_.epochMillis());
  ++reconnectAttempts_;
  appLog("WS将在 " + std::to_string(delay.count()) + "ms 后进行第 " +
         std::to_string(reconnectAttempts_) + " 次重连");
  notifyStateChange();
  reconnectTimer_ = clock().schedule(delay, [this] { tasks_.spawn(onReconnectTimer()); });
}

Task<void> WebSocketService::onReconnectTimer() {
  if (manualClose_ || isConnected()) co_return;
  bool offline = false;
  try {
    auto network = options_.network;
    Task<ConnectionKinds> checking = network->check();
    offline = isOffline(co_await std::move(checking));
  } catch (const std::exception& e) {
    appLog(std::string("检查网络状态失败: ") + e.what());
  }
  // A sign-out while the network was asked must not be undone by connect().
  if (manualClose_ || isConnected()) co_return;
  if (offline) {
    appLog("无网络连接，延迟重连");
    --reconnectAttempts_;
    scheduleReconnect();
    co_return;
  }
  Task<bool> connecting = connect();
  const bool connected = co_await std::move(connecting);
  if (!connected && !manualClose_) scheduleReconnect();
}

void WebSocketService::watchNetworkForReconnect() {
  connectivitySub_ = options_.network->watch([this](const ConnectionKinds& kinds) {
    if (isOffline(kinds) || isConnected() || manualClose_ || connecting_) return;
    appLog("网络恢复，触发重连");
    reconnectAttempts_ = 0;
    scheduleReconnect();
  });
}

void WebSocketService::registerLifecycleObserver() {
  if (lifecycleRegistered_) return;
  lifecycleSub_ = options_.lifecycle->listen([this](AppLifecycleState state) {
    if (state == AppLifecycleState::resumed) onAppResumed();
  });
  lifecycleRegistered_ = true;
}

void WebSocketService::onAppResumed() {
  if (manualClose_) return;
  appLog("应用恢复前台，检查WS连接状态: " + connectionStateText());
  if (isConnected()) {
    startHeartbeat();
    return;
  }
  reconnectTimer_.cancel();
  reconnectAttempts_ = 0;
  connecting_ = false;
  startConnect();
}

}  // namespace core
