// The stylesheet part of the conversation column (rows, the pin strip).
#pragma once

namespace conversations {

// Adds the part once; later calls do nothing.
void addConversationsCss();

// The colour of the "[@你]" mark, as Pango markup wants it.
const char* mentionColor();

}  // namespace conversations
