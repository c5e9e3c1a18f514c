// Colours stored as text, for example the colour of a group tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// Blue, for a colour text that has the right length but does not read as hexadecimal.
inline constexpr std::uint32_t kUnreadableColor = 0xFF2196F3;

// "#8B5CF6" or "8B5CF6" -> 0xFF8B5CF6; "80FF0000" -> 0x80FF0000 (AARRGGBB). Any other length
// gives no colour (the caller keeps its own). A non-hexadecimal character writes
// "颜色解析错误: ..." through appLog and gives kUnreadableColor.
std::optional<std::uint32_t> parseHexColor(const std::string& text);

}  // namespace ui
