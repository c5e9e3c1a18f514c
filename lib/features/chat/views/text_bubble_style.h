// The look the text bubble and its button rows share: the side colours and the stylesheet
// part, and the colour texts that bots put into styles.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "ui/theme/palette.h"

namespace chat {

inline constexpr char kOwnPosition[] = "right";
// Commands in received bubbles; in own bubbles the blue-grey 900 shade.
inline constexpr ui::Argb kBlueSwatch = 0xFF2196F3;
inline constexpr ui::Argb kBlueGrey900 = 0xFF263238;

struct BubbleColors {
  ui::Argb background;
  ui::Argb text;
  ui::Argb command;
};

// Received: card surface with the text colour; own: accent with the card surface as text.
BubbleColors bubbleColors(bool own, const ui::AppPalette& palette);

// Adds the stylesheet part once.
void addTextBubbleCss();

// A colour written as text: trimmed, the first "#" removed, then 6 hexadecimal digits
// (opaque) or 8 (alpha first). Anything else, and any value that is not a text, gives none.
std::optional<ui::Argb> parseStyleColor(const nlohmann::json& value);
// The digits alone: 6 hexadecimal digits (opaque) or 8 (alpha first), else none.
std::optional<ui::Argb> parseColorDigits(const std::string& digits);

}  // namespace chat
