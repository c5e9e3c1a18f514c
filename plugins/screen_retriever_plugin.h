// Screen enumeration: "screen_retriever" channel with "getPrimaryDisplay" -> display and
// "getAllDisplays" -> {"displays": [display...]}, where a display is
// {id, name, size{width,height}, visiblePosition{dx,dy}, visibleSize{width,height}, scaleFactor}
// in logical pixels.
#pragma once

#include <memory>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kScreenRetrieverChannel = "screen_retriever";

class ScreenRetrieverPlugin {
 public:
  explicit ScreenRetrieverPlugin(std::shared_ptr<engine::Messenger> messenger);

 private:
  engine::MethodChannel channel_;
};

void screenRetrieverPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
