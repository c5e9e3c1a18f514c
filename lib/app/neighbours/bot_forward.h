// The bot message forwarding settings the rail's forward button opens.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/state/provider.h"

namespace app {

struct BotForwardConfig {
  nlohmann::json bot;  // the bot whose messages are forwarded; null when none
  bool isForward = false;
  std::string link;

  bool operator==(const BotForwardConfig&) const = default;
};

inline const core::Provider<core::StateHolder<BotForwardConfig>> botForwardConfigProvider =
    core::stateProvider("botForwardConfigProvider", BotForwardConfig{});

}  // namespace app
