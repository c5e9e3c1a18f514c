#include "features/community/editor_word_count.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "ui/text/character_breaks.h"

namespace community {

namespace {

constexpr UChar32 kByteOrderMark = 0xFEFF;

// \s of a script regular expression: Unicode white space and the byte-order mark.
bool isEditorWhiteSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == kByteOrderMark; }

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

}  // namespace

std::size_t editorCharacterCount(const std::string& utf8) {
  return countClusters(icu::UnicodeString::fromUTF8(utf8));
}

std::string withoutWhiteSpace(const std::string& utf8) {
  std::string out;
  strippedText(utf8).toUTF8String(out);
  return out;
}

std::string editorWordCountText(const std::string& utf8) {
  return std::to_string(countClusters(strippedText(utf8))) + " 字";
}

}  // namespace community
