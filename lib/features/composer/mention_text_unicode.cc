/*
 * Converts composer text between UTF-8 and code points, and finds the grapheme clusters and
 * mention tokens that deletion works on. Offsets taken and returned here count code points,
 * whereas ICU counts UTF-16 units, so cluster boundaries are translated on the way out.
 */
#include "features/composer/mention_text_unicode.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "ui/text/character_breaks.h"

namespace composer {

// The lead byte gives the number of following bytes and the top bits, and each following byte adds
// six more: E2 82 AC starts as 0x02, becomes 0x82, then U+20AC.
std::u32string toChars(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the input becomes one U+FFFD, and decoding stops rather
    // than reading past the end.
    if (i + extra >= utf8.size()) {
      out.push_back(U'\uFFFD');
      break;
    }
    for (int k = 1; k <= extra; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string toUtf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

std::string toUtf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) appendUtf8(out, c);
  return out;
}

std::vector<int> graphemeBoundaries(std::u32string_view chars) {
  std::vector<int> out{0};
  if (chars.empty()) return out;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(chars.data()), static_cast<int32_t>(chars.size()));
  icu::BreakIterator* it = ui::characterBreaks();
  // Without a break iterator each code point counts as its own cluster, so deletion still works.
  if (!it) {
    for (std::size_t i = 1; i <= chars.size(); ++i) out.push_back(static_cast<int>(i));
    return out;
  }
  it->setText(u);
  int prevUnit = 0;
  int points = 0;
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
    // A character beyond U+FFFF takes two UTF-16 units. For "a" followed by such an emoji, ICU
    // breaks at 1 and 3, which become offsets 1 and 2.
    points += u.countChar32(prevUnit, b - prevUnit);
    prevUnit = b;
    out.push_back(points);
  }
  return out;
}

// Scans backwards: in "@Tom(42)" with end 8 it stops at "(" (4), then at "@" (0), and returns 0.
// In "@Tom (work)(42)" the second scan meets ")" first and gives -1, so such a name needs a
// recorded range.
int tokenEndingAt(std::u32string_view chars, int end) {
  if (end <= 0 || end > static_cast<int>(chars.size()) || chars[end - 1] != U')') return -1;
  int i = end - 2;
  while (i >= 0 && chars[i] != U'(' && chars[i] != U')') --i;
  if (i < 0 || chars[i] != U'(') return -1;
  --i;
  while (i >= 0 && chars[i] != U'(' && chars[i] != U')' && chars[i] != U'@') --i;
  if (i < 0 || chars[i] != U'@') return -1;
  return i;
}

}  // namespace composer
