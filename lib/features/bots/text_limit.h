// Counting and cutting text by user-perceived characters (grapheme clusters, by ICU), as
// the bot forms limit their fields.
#pragma once

#include <cstddef>
#include <string>

namespace bots {

std::size_t characterCount(const std::string& utf8);
// The text's first `count` characters (all of it when it has no more).
std::string firstCharacters(const std::string& utf8, std::size_t count);

}  // namespace bots
