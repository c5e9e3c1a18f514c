// Text helpers of the composer: UTF-8 and code-point conversions, grapheme clusters and
// the unrecorded mention token before an offset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace composer {

std::u32string toChars(std::string_view utf8);
std::string toUtf8(std::u32string_view chars);
std::string toUtf8(char32_t c);

// Offsets (in code points) where the grapheme clusters of chars begin, and its length
// at the end: {0, ..., chars.size()}.
std::vector<int> graphemeBoundaries(std::u32string_view chars);

// Start of a token "@" + name + "(" + id + ")" that ends exactly at `end`, the name
// holding none of "(", ")" and "@" and the id neither "(" nor ")"; -1 when there is none.
int tokenEndingAt(std::u32string_view chars, int end);

}  // namespace composer
