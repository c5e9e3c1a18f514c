// The editors' live count: every white-space character dropped (what a regular
// expression's \s matches, the ideographic space U+3000 included), then the user-perceived
// characters (extended grapheme clusters) counted, shown as "<n> 字".
#pragma once

#include <cstddef>
#include <string>

namespace community {

// Extended grapheme clusters of a UTF-8 text, by ICU; code points when ICU has no iterator.
std::size_t editorCharacterCount(const std::string& utf8);
// The text without its white-space characters.
std::string withoutWhiteSpace(const std::string& utf8);
// The clusters of the text without its white space: the number the count shows.
std::size_t editorWordCount(const std::string& utf8);
// "12 字".
std::string editorWordCountLabel(std::size_t count);
std::string editorWordCountText(const std::string& utf8);

// What \s matches.
bool isEditorWhiteSpace(char32_t c);
// Whether a text holding `before` then `after` side by side has a cluster break between
// them whatever comes before or after, so that the clusters of the two sides can be counted
// apart and added. False where it may depend on more (marks, joiners, flags, Hangul, ...).
bool editorClustersSplitBetween(char32_t before, char32_t after);

}  // namespace community
