/*
 * Turns a colour text into a 32-bit value with alpha in the top byte. Text after "#" is read as
 * hexadecimal when it has 6 or 8 characters; everything else goes to the name table, where a "#"
 * text of another length finds no match.
 */
#include "features/agent_cards/canvas_color.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace agent_cards {

namespace {

// Names must be in lower case, since the text is lowered before it is compared.
constexpr std::array<std::pair<std::string_view, CanvasArgb>, 12> kCanvasColorNames = {{
    {"red", 0xFFF44336},
    {"green", 0xFF4CAF50},
    {"blue", 0xFF2196F3},
    {"yellow", 0xFFFFEB3B},
    {"black", 0xFF000000},
    {"white", 0xFFFFFFFF},
    {"grey", 0xFF9E9E9E},
    {"orange", 0xFFFF9800},
    {"purple", 0xFF9C27B0},
    {"pink", 0xFFE91E63},
    {"cyan", 0xFF00BCD4},
    {"brown", 0xFF795548},
}};

// Each digit moves the value up four bits: "1F" gives 1, then 16 + 15 = 31. Callers pass at most 8
// digits, which just fill the 32 bits.
std::optional<CanvasArgb> canvasHexValue(std::string_view digits) {
  CanvasArgb value = 0;
  for (char c : digits) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return std::nullopt;
    const int digit = std::isdigit(u) ? c - '0' : std::tolower(u) - 'a' + 10;
    value = value << 4 | static_cast<CanvasArgb>(digit);
  }
  return value;
}

}  // namespace

std::optional<CanvasArgb> parseCanvasColor(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string& s = *text;
  if (!s.empty() && s[0] == '#') {
    const std::string_view rest = std::string_view(s).substr(1);
    if (rest.size() == 6) {
      auto v = canvasHexValue(rest);
      // Six digits carry no alpha, so it is set to opaque: "#FF5722" gives 0xFFFF5722.
      return v ? std::optional<CanvasArgb>(0xFF000000u | *v) : std::nullopt;
    }
    if (rest.size() == 8) return canvasHexValue(rest);
  }
  std::string lower = s;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [name, value] : kCanvasColorNames) {
    if (lower == name) return value;
  }
  return std::nullopt;
}

}  // namespace agent_cards
