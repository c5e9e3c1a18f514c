/*
 * Supplies the colours and CSS of text bubbles from the app palette. The stylesheet covers
 * bubbles, columns and button rows through class names, so widgets must carry matching classes,
 * while bubbleColors answers the same own or received choice as plain values. The two must agree:
 * own is accent, received is surface.
 */
#include "features/chat/views/text_bubble_style.h"

#include <string>

#include "ui/common/kit_css.h"

namespace chat {

namespace {

// Colours without an @ name are spliced in as text. The button tint keeps the accent's RGB and
// replaces its alpha with 0x1A, about 10%: 0xFF2196F3 becomes 0x1A2196F3.
std::string textBubbleCss(const ui::AppPalette& p) {
  return R"(
.text-bubble { padding: 8px 10px; border-radius: 0 4px 4px 4px; background-color: @surface; }
.text-bubble.own { border-radius: 4px 0 4px 4px; background-color: @accent; }
.text-bubble-column.received { margin-right: 30px; }
.text-bubble.own .rich-message-text selection { background-color: )" +
         ui::cssColor(kBlueSwatch) + R"(; color: @surface; }
.message-buttons { margin-top: 6px; }
.message-buttons-line.row { margin-bottom: 6px; }
.message-buttons-line.row .message-button { margin: 0 3px; }
button.message-button { background-image: none; box-shadow: none; text-shadow: none;
  padding: 4px 12px; margin-top: 4px; border-radius: 4px; font-size: 13px; }
.message-buttons.received button.message-button { color: @accent; border: 1px solid @surface;
  background-color: )" +
         ui::cssColor((p.accent & 0x00FFFFFFu) | 0x1A000000u) + R"(; }
.message-buttons.own button.message-button { color: @accent; border: 1px solid @accent;
  background-color: transparent; }
.message-buttons.own.on-accent button.message-button { color: @surface;
  background-color: rgba(255,255,255,0.16); }
button.message-button:hover { opacity: 0.85; }
)";
}

}  // namespace

BubbleColors bubbleColors(bool own, const ui::AppPalette& palette) {
  if (own) return {palette.accent, palette.surface, kBlueGrey900};
  return {palette.surface, palette.textPrimary, kBlueSwatch};
}

void addTextBubbleCss() { ui::ensureKitCss("chat-text-bubble", textBubbleCss); }

}  // namespace chat
