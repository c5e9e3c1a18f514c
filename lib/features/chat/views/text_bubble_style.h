// The look the text bubble and its button rows share: the side colours and the stylesheet
// part, and the colour texts that bots put into styles.
#pragma once

#include "features/chat/views/bubble_text.h"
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

}  // namespace chat
