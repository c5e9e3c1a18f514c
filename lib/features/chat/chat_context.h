// Opening a chat: the loads the chat page needs and the reset of the page-wide state the
// previous chat left (history mark, multi-select, selection). Every load is started and
// not waited for; each fills its own per-chat holder and reports its own failures, so one
// that fails stops none of the others. Main loop only.
#pragma once

#include "features/conversations/conversation_item.h"

namespace core {
class Container;
}

namespace chat {

// In this order: the server's read mark, the chat information, the messages from the
// newest server-given sequence (0 for an empty list), instructions and menus, for groups
// and bots the boards and LLM parameters, the history mark cleared, multi-select off, the
// selection cleared, for groups the live rooms.
void loadChatContext(core::Container& container,
                     const conversations::ConversationRow& conversation);

}  // namespace chat
