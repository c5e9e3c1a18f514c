// The way into the open chat's history search, shared by the composer's toolbar ("聊天记录")
// and whatever else offers it. The contacts feature fills it at start-up; while it is empty
// a use is only logged.
//
//   chat::openChatHistory(container, widget, chat);
//
// Main loop only.
#pragma once

#include <functional>

#include "features/conversations/conversation_item.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

struct ChatHistorySlot {
  // Opens the history search of `conversation` over the window holding `context`.
  std::function<void(core::Container& container, Gtk::Widget& context,
                     const conversations::ConversationItem& conversation)>
      open;
};

ChatHistorySlot& chatHistorySlot();

void openChatHistory(core::Container& container, Gtk::Widget& context,
                     const conversations::ConversationItem& conversation);

}  // namespace chat
