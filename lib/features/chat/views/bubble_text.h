// What the text bubble makes of a message's text and of the colours bots write into button
// styles. No widgets.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ui/theme/palette.h"

namespace chat {

// What a bubble lays out of `text`: the text itself up to kBubbleTextLimit characters, else
// its first kBubbleTextLimit characters and "…". Laying out megabytes in one label froze the
// window for minutes.
inline constexpr std::size_t kBubbleTextLimit = 3000;
std::string bubbleText(const std::string& text);
bool bubbleTextIsCut(const std::string& text);

// The part of `text` between two character offsets, as copying a selection takes it: no
// selection (a collapsed one anywhere), or one starting at or past the end, gives the whole
// text; the end is clamped to the text.
std::string selectedText(const std::string& text, int selectionStart, int selectionEnd);

// A colour written as text: trimmed, the first "#" removed, then 6 hexadecimal digits
// (opaque) or 8 (alpha first). Anything else, and any value that is not a text, gives none.
std::optional<ui::Argb> parseStyleColor(const nlohmann::json& value);
// The digits alone: 6 hexadecimal digits (opaque) or 8 (alpha first), else none.
std::optional<ui::Argb> parseColorDigits(const std::string& digits);

}  // namespace chat
