// The realtime wiring: the login frame after every connect and the push dispatcher on
// every frame, both bound to the session that started the link.
#pragma once

#include "core/async/task.h"

namespace core {

class WebSocketService;

// Sends "login" with {userId, token, platform, deviceId} while the session that asked is
// still current once the device id is known; otherwise sends nothing.
Task<void> sendLoginFrame(WebSocketService& link);

// Sets the link's onAfterConnect (the login frame) and onMessage (the dispatcher) for the
// current session generation, then starts connect() without waiting. Never throws.
void startRealtimeLink(WebSocketService& link);
void startRealtimeLink();  // the process's link

}  // namespace core
