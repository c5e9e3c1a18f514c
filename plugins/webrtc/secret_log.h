// Keeps secrets (TURN credentials) out of log lines. libnice's debug output prints the
// relay's user name and credential; its log domain goes through a handler that masks every
// secret registered here before the line reaches GLib's default handler.
#pragma once

#include <string>

namespace plugins::webrtc {

void hideInLogs(const std::string& secret);

// The text with every registered secret masked.
std::string withSecretsHidden(std::string text);

}  // namespace plugins::webrtc
