// The application's end of the "webrtc" channel for the engine's tests: calls, recorded
// events, and the candidate relay to a peer process.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/method_channel.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/plugins/plugin_test_util.h"
#include "tests/support/line_peer.h"

namespace rtctest {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

inline constexpr const char* kLoopback = "127.0.0.1";

inline std::string peerScript(const std::string& name) {
  const char* root = std::getenv("LARKBAY_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/rtc_peers/" + name;
}

class RtcApp {
 public:
  RtcApp()
      : messenger(engine::Messenger::create()),
        plugin(std::make_unique<plugins::WebRtcPlugin>(messenger)),
        channel(messenger, plugins::kWebRtcChannel) {
    channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          events.push_back(call.arguments);
          if (onEvent) onEvent(call.arguments);
          r->success();
        });
    plugintest::value(channel, "configure",
                      ValueMap{{"mediaCaptureSource", "test"},
                               {"audioOutput", "none"},
                               {"iceLocalAddresses", ValueList{kLoopback}}});
  }

  Value call(const std::string& method, ValueMap args = {}) {
    return plugintest::value(channel, method, Value(std::move(args)));
  }
  engine::MethodResult attempt(const std::string& method, ValueMap args = {}) {
    return plugintest::call(channel, method, Value(std::move(args)));
  }

  std::string createPeer(ValueMap configuration = {}) {
    return call("createPeerConnection", {{"configuration", Value(std::move(configuration))}})
        ["peerConnectionId"]
            .asString();
  }

  // The first event `name` (of connection `pc` when given) that `match` accepts; waits.
  Value waitEvent(const std::string& name, const std::function<bool(const Value&)>& match = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(25)) {
    const Value* found = nullptr;
    testsupport::runLoopUntil(
        [&] {
          for (const Value& e : events) {
            if (e["event"].asString() == name && (!match || match(e))) {
              found = &e;
              return true;
            }
          }
          return false;
        },
        timeout);
    if (!found) {
      ADD_FAILURE() << "no event " << name;
      return {};
    }
    return *found;
  }
  Value waitState(const std::string& pc, const std::string& kind, const std::string& state) {
    return waitEvent(kind, [&](const Value& e) {
      return e["peerConnectionId"].asString() == pc && e["state"].asString() == state;
    });
  }

  // Our candidates go to the peer process as they come.
  void relayCandidates(const std::string& pc, testsupport::LinePeer& peer) {
    onEvent = [pc, &peer](const Value& e) {
      if (e["event"].asString() != "iceCandidate" || e["peerConnectionId"].asString() != pc) return;
      const Value& c = e["candidate"];
      peer.send({{"cmd", "candidate"},
                 {"candidate", c["candidate"].asString()},
                 {"sdpMid", c["sdpMid"].asString()},
                 {"sdpMLineIndex", c["sdpMLineIndex"].asInt()}});
    };
  }

  // The peer's trickled candidates go into connection `pc` as they come.
  void takePeerCandidates(const std::string& pc, testsupport::LinePeer& peer) {
    peer.setListener([this, pc](const nlohmann::json& e) {
      if (e.value("event", "") != "candidate") return false;
      ValueMap c{{"candidate", e.value("candidate", "")}};
      if (e.contains("sdpMid") && e["sdpMid"].is_string()) c["sdpMid"] = e["sdpMid"].get<std::string>();
      if (e.contains("sdpMLineIndex") && e["sdpMLineIndex"].is_number())
        c["sdpMLineIndex"] = e["sdpMLineIndex"].get<int>();
      channel.invokeMethod("addCandidate",
                           Value(ValueMap{{"peerConnectionId", pc}, {"candidate", Value(c)}}));
      return true;
    });
  }

  ValueMap description(const std::string& pc, const std::string& method) {
    Value d = call(method, {{"peerConnectionId", pc}, {"constraints", ValueMap{}}});
    call("setLocalDescription", {{"peerConnectionId", pc}, {"description", d}});
    return d.asMap();
  }
  void setRemote(const std::string& pc, const std::string& type, const std::string& sdp) {
    call("setRemoteDescription",
         {{"peerConnectionId", pc}, {"description", ValueMap{{"type", type}, {"sdp", sdp}}}});
  }

  std::shared_ptr<engine::Messenger> messenger;
  std::unique_ptr<plugins::WebRtcPlugin> plugin;
  engine::MethodChannel channel;
  std::vector<Value> events;
  std::function<void(const Value&)> onEvent;
};

}  // namespace rtctest
