// The window-manager and tray plugins as far as start-up and the home shell ask them: a
// visible, focused window of the given size that is in no other state. For tests that
// start the whole application.
#pragma once

#include <memory>
#include <vector>

#include "engine/method_channel.h"

namespace apptest {

inline std::vector<std::unique_ptr<engine::MethodChannel>> fakeWindowPlugins(
    const std::shared_ptr<engine::Messenger>& messenger, int width, int height) {
  std::vector<std::unique_ptr<engine::MethodChannel>> channels;
  for (const char* name : {"window_manager", "system_tray"}) {
    auto channel = std::make_unique<engine::MethodChannel>(messenger, name, engine::Side::Platform);
    channel->setMethodCallHandler(
        [width, height](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "getSize") {
            r->success(engine::ValueMap{{"width", width}, {"height", height}});
          } else if (call.method == "getDevicePixelRatio") {
            r->success(engine::Value(1.0));
          } else if (call.method == "isVisible" || call.method == "isFocused") {
            r->success(engine::Value(true));
          } else if (call.method.rfind("is", 0) == 0) {
            r->success(engine::Value(false));
          } else {
            r->success();
          }
        });
    channels.push_back(std::move(channel));
  }
  return channels;
}

}  // namespace apptest
