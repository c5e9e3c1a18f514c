// Text matching of the conversation filter. pinyinForm itself is declared with the list
// (conversation_list.h).
#pragma once

#include <string>

namespace conversations {

// Unicode lower case of UTF-8 text.
std::string lowerText(const std::string& text);

}  // namespace conversations
