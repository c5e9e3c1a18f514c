/*
 * Turns a message's button definition into lines to draw: decodeMessageButtons makes sure of an
 * array, and buttonLines sorts its entries into lines within the two limits.
 */
#include "features/chat/message_buttons_data.h"

#include <utility>

#include "core/text/json_text.h"

namespace chat {

nlohmann::json decodeMessageButtons(const std::string& text) {
  nlohmann::json parsed = core::parseJson(text);
  if (!parsed.is_array()) return nlohmann::json::array();
  return parsed;
}

std::vector<ButtonLine> buttonLines(const nlohmann::json& buttons) {
  std::vector<ButtonLine> lines;
  if (!buttons.is_array()) return lines;
  for (const nlohmann::json& entry : buttons) {
    // Counts lines kept, not entries read, so skipped entries use up none of the limit.
    if (lines.size() == kMaxButtonLines) break;
    if (entry.is_object()) {
      lines.push_back({{entry}, false});
    } else if (entry.is_array()) {
      std::vector<nlohmann::json> line;
      for (const nlohmann::json& member : entry) {
        if (line.size() == kMaxButtonsPerLine) break;
        if (member.is_object()) line.push_back(member);
      }
      // An array without any object still adds an empty row, which counts towards the limit.
      lines.push_back({std::move(line), true});
    }
  }
  return lines;
}

}  // namespace chat
