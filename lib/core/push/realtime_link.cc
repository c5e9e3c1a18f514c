#include "core/push/realtime_link.h"

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/ws/websocket_service.h"

namespace core {

namespace {

constexpr char kLoginCmd[] = "login";

// Parameters by value: the task runs after the caller's frame is gone.
Task<void> afterConnect(std::int64_t generation, WebSocketService* link) {
  if (!isSessionCurrent(generation)) co_return;
  Task<void> login = sendLoginFrame(*link);
  co_await std::move(login);
}

}  // namespace

Task<void> sendLoginFrame(WebSocketService& link) {
  WebSocketService* target = &link;
  const std::int64_t generation = sessionGeneration;
  if (!isSessionCurrent(generation)) co_return;
  Task<std::string> asking = getDeviceId();
  std::string deviceId = co_await std::move(asking);
  // A sign-out or a new sign-in while the id was read: this login is not ours to send.
  if (!isSessionCurrent(generation)) co_return;
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  data["userId"] = currentUser.userid();
  data["token"] = sessionToken;
  data["platform"] = platformName;
  data["deviceId"] = deviceId;
  target->sendCommand(kLoginCmd, data);
}

void startRealtimeLink(WebSocketService& link) {
  try {
    const std::int64_t generation = sessionGeneration;
    WebSocketService* target = &link;
    link.onAfterConnect = [generation, target] { return afterConnect(generation, target); };
    link.onMessage = [generation](const WsFrame& frame) { onWsMessage(generation, frame); };
    link.startConnect();
  } catch (const std::exception& e) {
    appLog(std::string("[realtime] the link did not start: ") + e.what());
  }
}

void startRealtimeLink() { startRealtimeLink(WebSocketService::instance()); }

}  // namespace core
