// The bot message forwarding settings the rail's forward button opens.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/state/provider.h"

namespace Gtk {
class Window;
}
namespace core {
class Container;
}

namespace app {

struct BotForwardConfig {
  // The bot whose messages are forwarded ({botId, botName, botAvatar}); null when none.
  nlohmann::json bot;
  bool isForward = false;
  std::string link;

  bool operator==(const BotForwardConfig&) const = default;
};

inline const core::Provider<core::StateHolder<BotForwardConfig>> botForwardConfigProvider =
    core::stateProvider("botForwardConfigProvider", BotForwardConfig{});

// The rail's forward button opens the forwarding dialog through this slot; the bots feature
// fills it at install.
struct BotForwardDialogSlot {
  // (parent, container): the dialog, closed by a click outside.
  std::function<void(Gtk::Window* parent, core::Container& container)> open;
};

BotForwardDialogSlot& botForwardDialogSlot();

}  // namespace app
