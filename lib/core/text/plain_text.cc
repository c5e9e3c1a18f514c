#include "core/text/plain_text.h"

#include <glib.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>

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

namespace {

// Turkish, Azeri and Lithuanian lower A-Z by rules of their own.
bool asciiLowersPlainly() {
  static const bool plain = [] {
    const char* language = icu::Locale::getDefault().getLanguage();
    return std::strcmp(language, "tr") != 0 && std::strcmp(language, "az") != 0 &&
           std::strcmp(language, "lt") != 0;
  }();
  return plain;
}

// Most names and ids are ASCII or caseless script: lowered here without the round trip
// through UTF-16. False (and `out` unspecified) when a character needs ICU's rules.
bool lowerCaselessText(const std::string& text, std::string& out) {
  if (!asciiLowersPlainly()) return false;
  out = text;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
      ++i;
      continue;
    }
    const gchar* at = text.data() + i;
    const gunichar u = g_utf8_get_char_validated(at, static_cast<gssize>(n - i));
    if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) return false;
    if (u_hasBinaryProperty(static_cast<UChar32>(u), UCHAR_CHANGES_WHEN_LOWERCASED)) return false;
    i = static_cast<std::size_t>(g_utf8_next_char(at) - text.data());
  }
  return true;
}

}  // namespace

std::string lowerText(const std::string& text) {
  std::string out;
  if (lowerCaselessText(text, out)) return out;
  out.clear();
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
