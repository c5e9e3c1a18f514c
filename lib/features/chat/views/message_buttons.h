// The bot buttons under a message: a JSON list whose objects are buttons on a line of their
// own and whose arrays are rows of buttons side by side. A press opens the button's url
// (action 1), copies its value (2) or reports the click to the service (3). Main loop only.
//
//   nlohmann::json buttons = chat::decodeMessageButtons(message.content.buttons());
//   auto* row = Gtk::make_managed<chat::MessageButtonsRow>(container, message, buttons);
#pragma once

#include <gtkmm/box.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/models/message_item.h"
#include "features/chat/message_buttons_data.h"

namespace Gtk {
class Button;
}

namespace core {
class Container;
}

namespace chat {

inline constexpr char kCopiedToast[] = "复制成功";

// Puts `text` on the clipboard, then shows kCopiedToast.
core::Task<void> copyWithToast(std::string text);

// Runs one button by its integer "actionType"; a missing or non-text url or value, or any
// other action, does nothing.
void onButtonPressed(core::Container& container, const core::MessageItem& message,
                     const nlohmann::json& button);

class MessageButtonsRow : public Gtk::Box {
 public:
  MessageButtonsRow(core::Container& container, core::MessageItem message,
                    const nlohmann::json& buttons);

  // The buttons, line by line, for tests.
  const std::vector<std::vector<Gtk::Button*>>& lines() const { return lines_; }

 private:
  core::Container& container_;
  core::MessageItem message_;
  std::vector<std::vector<Gtk::Button*>> lines_;
};

}  // namespace chat
