/*
 * Holds one function-local static slot, built on first use, so whoever fills it needs no set-up
 * first; openChatHistory() forwards to its handler.
 */
#include "features/chat/chat_history_slot.h"

#include "core/log/log.h"

namespace chat {

ChatHistorySlot& chatHistorySlot() {
  static ChatHistorySlot slot;
  return slot;
}

void openChatHistory(core::Container& container, Gtk::Widget& context,
                     const conversations::ConversationItem& conversation) {
  if (auto& open = chatHistorySlot().open) {
    open(container, context, conversation);
    return;
  }
  core::appLog("[聊天记录] 聊天记录尚不可用: " + conversation.chatId);
}

}  // namespace chat
