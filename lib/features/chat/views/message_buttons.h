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

// The list in `Content.buttons`; anything but a JSON array (empty, "null", bad JSON) gives
// an empty array.
nlohmann::json decodeMessageButtons(const std::string& text);

// One line of the row: a lone button (from an object) or a row of buttons (from an array).
struct ButtonLine {
  std::vector<nlohmann::json> buttons;
  bool row = false;
};

// What the row shows, in order. Entries that are neither objects nor arrays, and array
// members that are not objects, are left out. A message cannot make the row endless: at
// most kMaxButtonLines lines of at most kMaxButtonsPerLine buttons are shown.
inline constexpr std::size_t kMaxButtonLines = 50;
inline constexpr std::size_t kMaxButtonsPerLine = 10;
std::vector<ButtonLine> buttonLines(const nlohmann::json& buttons);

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
