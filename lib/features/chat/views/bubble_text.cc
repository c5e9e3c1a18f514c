/*
 * Turns message text and bot-written colours into values a bubble can use. Text offsets count
 * characters while strings hold bytes, so selectedText converts before slicing. parseStyleColor
 * only tidies its input; parseColorDigits decides what is a colour.
 */
#include "features/chat/views/bubble_text.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "core/text/plain_text.h"

namespace chat {

namespace {

constexpr std::size_t kRgbDigits = 6;
constexpr std::size_t kArgbDigits = 8;
constexpr ui::Argb kOpaque = 0xFF000000;

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string bubbleText(const std::string& text) {
  return core::shortenText(text, kBubbleTextLimit);
}

bool bubbleTextIsCut(const std::string& text) { return bubbleText(text) != text; }

std::string selectedText(const std::string& text, int selectionStart, int selectionEnd) {
  // Characters, not bytes: "你好" gives 2, though it takes 6 bytes.
  const auto length = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
  // A collapsed selection is no selection: never an empty text over the clipboard.
  if (selectionStart == selectionEnd || selectionStart >= length) return text;
  const int start = std::max(selectionStart, 0);
  // clamp needs start <= length, which the early return ensures. With "你好吗", 1 and 9, end becomes
  // 3 and "好吗" is returned.
  const int end = std::clamp(selectionEnd, start, length);
  const char* from = g_utf8_offset_to_pointer(text.c_str(), start);
  const char* to = g_utf8_offset_to_pointer(text.c_str(), end);
  return std::string(from, to);
}

std::optional<ui::Argb> parseStyleColor(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = value.get<std::string>();
  // unsigned char matters: isspace is undefined for negative values.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  // Only the first "#": "##FF5722" is not a colour.
  if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash, 1);
  return parseColorDigits(text);
}

std::optional<ui::Argb> parseColorDigits(const std::string& digits) {
  if (digits.size() != kRgbDigits && digits.size() != kArgbDigits) return std::nullopt;
  // Checked before stoul, which would accept a sign or "0x" and throw on non-digits.
  if (!std::all_of(digits.begin(), digits.end(), isHex)) return std::nullopt;
  const auto parsed = static_cast<ui::Argb>(std::stoul(digits, nullptr, 16));
  // "FF5722" becomes 0xFFFF5722; "80FF5722" keeps its alpha.
  return digits.size() == kRgbDigits ? (parsed | kOpaque) : parsed;
}

}  // namespace chat
