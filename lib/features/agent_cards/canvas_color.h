// The colour texts of the drawing item: "#RRGGBB" (opaque), "#AARRGGBB", or one of twelve
// names in any case. Anything else, the empty text and no text give no colour; the caller
// applies its own fallback. After "#" every character must be a hexadecimal digit (no sign,
// no "0x", no blanks).
//
//   std::optional<std::uint32_t> c = agent_cards::parseCanvasColor("#80FF5722");  // 0x80FF5722
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace agent_cards {

using CanvasArgb = std::uint32_t;

std::optional<CanvasArgb> parseCanvasColor(const std::optional<std::string>& text);

}  // namespace agent_cards
