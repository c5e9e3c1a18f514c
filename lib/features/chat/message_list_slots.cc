// The message list and scroll slots the push hub and the conversation list call.
#include <string>

#include "app/nav/session_reset.h"
#include "core/push/push_records.h"
#include "core/state/container.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/message_list.h"
#include "features/conversations/chat_slots.h"

namespace chat {

// Each message slot looks up the notifier of the chat it is given and forwards the call, so the
// callers need no knowledge of the list's type. The scroll slots work on the container's current
// controller and do nothing, or answer false, when there is none.
void installMessageListSlots() {
  auto& slots = conversations::chatSlots();
  slots.addMessage = [](core::Container& c, const std::string& chatId,
                        const core::MessageItem& item, proto::SenderType senderType,
                        proto::ChatType chatType) {
    // The slot passes the sender type before the chat type, while addMessage takes them the other
    // way round. The item is copied, as the caller keeps its own.
    c.get(messageListProvider, chatId)->addMessage(item, chatType, senderType);
  };
  slots.applyRecall = [](core::Container& c, const std::string& chatId, const std::string& msgId,
                         std::int64_t recallTime) {
    c.get(messageListProvider, chatId)->applyRecall(msgId, recallTime);
  };
  slots.applyEdit = [](core::Container& c, const core::MessageEdit& edit) {
    // This slot has no chat id argument, because the edit names its chat itself.
    c.get(messageListProvider, edit.chatId)->applyEdit(edit);
  };
  slots.removeMessage = [](core::Container& c, const std::string& chatId,
                           const std::string& msgId) {
    c.get(messageListProvider, chatId)->removeMessage(msgId);
  };
  slots.applyStreamChunk = [](core::Container& c, const std::string& chatId,
                              const std::string& msgId, const std::string& text) {
    c.get(messageListProvider, chatId)->applyStreamChunk(msgId, text);
  };
  slots.chatScrollAttached = [](core::Container& c) {
    ChatScrollControllerRef controller = chatScrollController(c);
    // A controller may exist before it has a position, and both are needed before a jump.
    return controller && controller->hasPosition();
  };
  slots.jumpChatListToNewest = [](core::Container& c) {
    ChatScrollControllerRef controller = chatScrollController(c);
    // Offset 0 is the newest end of the chat list.
    if (controller && controller->hasPosition()) controller->jumpTo(0);
  };
  // The push hub stands the list by right before it inserts a pushed message.
  slots.standByChatList = [](core::Container& c) {
    if (ChatScrollControllerRef controller = chatScrollController(c)) controller->standBy();
  };

  using app::SessionResetStage;
  // Lists and scroll controllers are discarded in separate stages of the session reset, each by
  // its whole provider and not chat by chat.
  app::addSessionResetStep(SessionResetStage::messageLists,
                           [](core::Container& c) { c.discard(messageListProvider); });
  app::addSessionResetStep(SessionResetStage::chatScroll,
                           [](core::Container& c) { c.discard(chatScrollControllerProvider); });
}

}  // namespace chat
