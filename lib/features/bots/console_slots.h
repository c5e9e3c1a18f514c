// The bot console's pages that later parts of the console build: the instruction list, the
// quick-menu list and the settings-form editor of one bot. Each opens as a dialog that a
// tap outside closes, in the window of `context`; the developer settings close before the
// call. An empty slot means the page is not there yet: its card then does nothing. Filled
// once at start-up; main loop only.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace Gtk {
class Widget;
}

namespace bots {

struct BotConsoleSlots {
  std::function<void(Gtk::Widget& context, const std::string& botId)> openInstructionList;
  std::function<void(Gtk::Widget& context, const std::string& botId)> openMenuList;
  // `fields`: the bot's settings-form definition, a JSON array (maybe empty), its members
  // in their written order.
  std::function<void(Gtk::Widget& context, const std::string& botId,
                     const nlohmann::ordered_json& fields)>
      openSettingsFormEditor;
};

BotConsoleSlots& botConsoleSlots();

}  // namespace bots
