// The bot buttons' definition under a message, as data: a JSON list whose objects are buttons
// on a line of their own and whose arrays are rows of buttons side by side. No widgets here,
// so the fuzz build reads the same code the row does.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace chat {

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

}  // namespace chat
