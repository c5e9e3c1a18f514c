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
// "12 字".
std::string editorWordCountText(const std::string& utf8);

}  // namespace community
