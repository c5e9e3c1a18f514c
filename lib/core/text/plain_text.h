// Measures and forms of plain text that screens of every kind need: the length as the
// service counts it, lower case for filters, and a text shortened with an ellipsis. All
// take valid UTF-8 (the text rule of utf8.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Length in UTF-16 code units, as the service limits nicknames and introductions.
std::size_t utf16Length(std::string_view utf8);

// Unicode lower case.
std::string lowerText(const std::string& text);

// `text` when it has at most `limit` characters, else its first `limit` characters and "…".
// Reads no further than that into the text.
std::string shortenText(const std::string& text, std::size_t limit);

// `text` without the white space (Unicode's) at its start and end.
std::string trimText(const std::string& text);

}  // namespace core
