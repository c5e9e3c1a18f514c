#include "features/chat/views/text_bubble_style.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "ui/common/kit_css.h"

namespace chat {

namespace {

constexpr std::size_t kRgbDigits = 6;
constexpr std::size_t kArgbDigits = 8;
constexpr ui::Argb kOpaque = 0xFF000000;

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

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

BubbleColors bubbleColors(bool own, const ui::AppPalette& palette) {
  if (own) return {palette.accent, palette.surface, kBlueGrey900};
  return {palette.surface, palette.textPrimary, kBlueSwatch};
}

void addTextBubbleCss() { ui::ensureKitCss("chat-text-bubble", textBubbleCss); }

std::optional<ui::Argb> parseStyleColor(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = value.get<std::string>();
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  // Only the first "#": "##FF5722" is not a colour.
  if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash, 1);
  return parseColorDigits(text);
}

std::optional<ui::Argb> parseColorDigits(const std::string& digits) {
  if (digits.size() != kRgbDigits && digits.size() != kArgbDigits) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), isHex)) return std::nullopt;
  const auto parsed = static_cast<ui::Argb>(std::stoul(digits, nullptr, 16));
  return digits.size() == kRgbDigits ? (parsed | kOpaque) : parsed;
}

}  // namespace chat
