/*
 * Turns UTF-8 into a list of UTF-16 end offsets, one per character, and answers both the count and
 * the cut from that list, so the two agree on what a character is.
 */
#include "features/bots/text_limit.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <vector>

#include "ui/text/character_breaks.h"

namespace bots {

namespace {

// The UTF-16 offsets where characters end, in order.
std::vector<int32_t> characterEnds(const icu::UnicodeString& text) {
  std::vector<int32_t> ends;
  if (text.isEmpty()) return ends;
  icu::BreakIterator* it = ui::characterBreaks();
  // Without a break iterator each code point counts as one character, so surrogate pairs still
  // stay whole.
  if (!it) {
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
      ends.push_back(text.moveIndex32(i, 1));
    }
    return ends;
  }
  it->setText(text);
  it->first();
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) ends.push_back(b);
  return ends;
}

}  // namespace

std::size_t characterCount(const std::string& utf8) {
  return characterEnds(icu::UnicodeString::fromUTF8(utf8)).size();
}

std::string firstCharacters(const std::string& utf8, std::size_t count) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  const std::vector<int32_t> ends = characterEnds(text);
  if (ends.size() <= count) return utf8;
  std::string out;
  if (count == 0) return out;
  // For "a😀b" the ends are 1, 3, 4; a count of 2 cuts at ends[1] = 3 and keeps "a😀".
  text.tempSubString(0, ends[count - 1]).toUTF8String(out);
  return out;
}

}  // namespace bots
