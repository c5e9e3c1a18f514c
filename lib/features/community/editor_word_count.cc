#include "features/community/editor_word_count.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "ui/text/character_breaks.h"

namespace community {

namespace {

constexpr UChar32 kByteOrderMark = 0xFEFF;

std::size_t countClusters(const icu::UnicodeString& text) {
  if (text.isEmpty()) return 0;
  icu::BreakIterator* it = ui::characterBreaks();
  if (!it) return static_cast<std::size_t>(text.countChar32());
  it->setText(text);
  std::size_t count = 0;
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

icu::UnicodeString strippedText(const std::string& utf8) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    if (!isEditorWhiteSpace(c)) out.append(c);
    i = text.moveIndex32(i, 1);
  }
  return out;
}

// A character after which no rule of UAX 29 (nor ICU's Indic tailoring) joins what follows
// unless that is a mark or a joiner: no prefix, no Hangul jamo, no flag half, no joiner, no
// combining mark or virama. (A pictograph or a consonant joins on only through a mark or a
// joiner right after it.)
bool endsClusterChains(UChar32 c) {
  const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
  return kind == U_GCB_CONTROL || (kind == U_GCB_OTHER && u_getCombiningClass(c) == 0);
}

}  // namespace

bool isEditorWhiteSpace(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == kByteOrderMark;
}

bool editorClustersSplitBetween(char32_t before, char32_t after) {
  const auto b = static_cast<UChar32>(before);
  const auto a = static_cast<UChar32>(after);
  if (!endsClusterChains(b)) return false;
  if (u_getIntPropertyValue(b, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_CONTROL) return true;
  const auto kind = u_getIntPropertyValue(a, UCHAR_GRAPHEME_CLUSTER_BREAK);
  return kind != U_GCB_EXTEND && kind != U_GCB_ZWJ && kind != U_GCB_SPACING_MARK &&
         u_getCombiningClass(a) == 0;
}

std::size_t editorCharacterCount(const std::string& utf8) {
  return countClusters(icu::UnicodeString::fromUTF8(utf8));
}

std::string withoutWhiteSpace(const std::string& utf8) {
  std::string out;
  strippedText(utf8).toUTF8String(out);
  return out;
}

std::size_t editorWordCount(const std::string& utf8) { return countClusters(strippedText(utf8)); }

std::string editorWordCountLabel(std::size_t count) { return std::to_string(count) + " 字"; }

std::string editorWordCountText(const std::string& utf8) {
  return editorWordCountLabel(editorWordCount(utf8));
}

}  // namespace community
