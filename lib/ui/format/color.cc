#include "ui/format/color.h"

#include <glib.h>

#include "core/log/log.h"

namespace ui {

namespace {

constexpr std::size_t kRgbDigits = 6;
constexpr std::size_t kArgbDigits = 8;
constexpr std::uint32_t kOpaque = 0xFF000000;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::uint32_t> parseHexColor(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '#') std::erase(digits, '#');
  // Length in characters, so that a non-ASCII character counts once.
  if (!g_utf8_validate(digits.data(), static_cast<gssize>(digits.size()), nullptr)) {
    return std::nullopt;
  }
  const auto length =
      static_cast<std::size_t>(g_utf8_strlen(digits.data(), static_cast<gssize>(digits.size())));
  if (length != kRgbDigits && length != kArgbDigits) return std::nullopt;

  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int v = hexValue(digits[i]);
    if (v < 0) {
      core::appLog("颜色解析错误: invalid hexadecimal number \"" + digits + "\" at character " +
                   std::to_string(i + 1));
      return kUnreadableColor;
    }
    value = (value << 4) | static_cast<std::uint32_t>(v);
  }
  return length == kRgbDigits ? (kOpaque | value) : value;
}

}  // namespace ui
