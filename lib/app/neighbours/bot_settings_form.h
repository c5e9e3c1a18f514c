// A bot's settings form, filled by a group member for one chat. The group's bot list opens it;
// the bots feature fills the slot at install.
#pragma once

#include <functional>
#include <string>

namespace Gtk {
class Window;
}
namespace core {
class Container;
}

namespace app {

struct BotSettingsFormSlot {
  // (parent, container, chat id, bot id, save callback): a modal dialog that a tap outside
  // does not close; on "保 存" it calls the callback with the filled form as JSON text.
  std::function<void(Gtk::Window* parent, core::Container& container, const std::string& chatId,
                     const std::string& botId, std::function<void(const std::string& formJson)>)>
      open;
};

BotSettingsFormSlot& botSettingsFormSlot();

}  // namespace app
