// The WebRTC engine plugin on its channel, for benchmarks: calls that wait for their
// answer on the main loop, and the events the plugin sends back handed to `onEvent`.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/method_channel.h"
#include "plugins/webrtc/webrtc_plugin.h"

namespace benchsupport {

struct WebRtcEngine {
  WebRtcEngine() {
    channel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (onEvent) onEvent(call.arguments);
          r->success();
        });
  }

  engine::Value call(const std::string& method, engine::ValueMap args = {}) {
    std::optional<engine::MethodResult> result;
    channel.invokeMethod(method, engine::Value(std::move(args)),
                         [&](engine::MethodResult r) { result = std::move(r); });
    while (!result) g_main_context_iteration(nullptr, TRUE);
    return result->value();
  }

  std::shared_ptr<engine::Messenger> messenger = engine::Messenger::create();
  plugins::WebRtcPlugin plugin{messenger};
  engine::MethodChannel channel{messenger, plugins::kWebRtcChannel};
  std::function<void(const engine::Value&)> onEvent;
};

}  // namespace benchsupport
