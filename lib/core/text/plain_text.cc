#include "core/text/plain_text.h"

#include <glib.h>
#include <unicode/unistr.h>

namespace core {

namespace {

constexpr char kShortenedMark[] = "…";

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

std::string lowerText(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

std::string shortenText(const std::string& text, std::size_t limit) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (std::size_t n = 0; n < limit && p < end; ++n) p = g_utf8_next_char(p);
  if (p >= end) return text;
  return std::string(text.c_str(), p) + kShortenedMark;
}

std::string trimText(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !g_unichar_isspace(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

}  // namespace core
