// Where the realtime link connects: the address the server's distribution settings name,
// else the built-in default (settings().websocketUrl).
#pragma once

#include <string>
#include <string_view>

#include "core/async/task.h"

namespace core {

// GET v1/misc/configure-distribution on the JSON client; its data.websocketUrl when the
// answer has code 1 and a non-empty address that isAllowedWebSocketUrl() accepts.
// Never fails: any other answer, or none, gives the default.
Task<std::string> resolveWebSocketUrl();

// The login frame carries the session token, so a handed-out address must be encrypted:
// wss://, or plain ws:// to a loopback host only (the local stand-in service).
bool isAllowedWebSocketUrl(std::string_view url);

// The LiveKit server of the settings (liveKitUrl) under the same rule, as its join token rides
// in the signalling URL's query; empty, with a log line, when the setting breaks it.
std::string liveKitServerUrl();

}  // namespace core
