// A participant on the published LiveKit SDK in headless chromium (tests/support/livekit/
// app_peer.py), named "浏览器", joining `room` of the test's fake SFU at `sfuUrl` to meet our
// client `peer`; `extra` adds start fields (the page's "role" and what that role needs).
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/line_peer.h"
#include "tests/support/standin_livekit.h"

namespace testsupport {

inline std::unique_ptr<LinePeer> startChromiumParticipant(
    const std::string& sfuUrl, const std::string& room, const std::string& identity,
    const std::string& peer, const nlohmann::json& extra = nlohmann::json::object()) {
  const char* root = std::getenv("LARKBAY_SOURCE_DIR");
  auto chromium = std::make_unique<LinePeer>(std::vector<std::string>{
      "/usr/bin/python3", std::string(root ? root : ".") + "/tests/support/livekit/app_peer.py"});
  nlohmann::json start{{"cmd", "start"},
                       {"url", sfuUrl},
                       {"token", standin::mintLiveKitToken({identity, "浏览器", room, "", "浏览器",
                                                            std::chrono::minutes(10)})},
                       {"room", room},
                       {"identity", identity},
                       {"peer", peer}};
  start.update(extra);
  chromium->send(start);
  return chromium;
}

}  // namespace testsupport
