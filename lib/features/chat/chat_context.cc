#include "features/chat/chat_context.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "app/nav/nav_state.h"
#include "core/api/api_client.h"
#include "core/async/completer.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/message_list.h"
#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/conversations/conversation_api.h"

namespace chat {

namespace {

// The chat information of a chat that is not waited for; a one-to-one failure ends here
// (logged), the group and bot loads report their own.
core::Task<void> startChatInfoLoad(std::shared_ptr<ChatInfoNotifier> notifier,
                                   proto::ChatType chatType) {
  try {
    auto load = notifier->loadChatInfo(chatType);
    co_await std::move(load);
  } catch (const core::BrokenPromise&) {
    // The record was discarded (sign-out) before the answer came.
  } catch (...) {
    core::logApiError(std::current_exception());
  }
}

void callLoad(const ChatLoadSlots::ChatLoad& load, core::Container& container,
              const std::string& chatId, proto::ChatType chatType) {
  if (load) load(container, chatId, chatType);
}

}  // namespace

void loadChatContext(core::Container& container,
                     const conversations::ConversationRow& conversation) {
  if (!conversation) return;
  const std::string chatId = conversation->chatId;
  const proto::ChatType chatType = conversation->chatType;
  const auto& slots = chatLoadSlots();

  conversations::dismissNotification(chatId).detach();
  startChatInfoLoad(container.get(chatInfoProvider, chatId), chatType).detach();

  auto list = container.get(messageListProvider, chatId);
  // A pending item's provisional sequence is no position the server knows.
  const std::int64_t sequence = list->lastServerSequence();
  list->loadMessagesBySequence(chatType, chatId, sequence < 1 ? 0 : sequence);

  callLoad(slots.loadInstructionsAndMenus, container, chatId, chatType);
  if (chatType != proto::CT_P2P) {
    callLoad(slots.loadBotBoards, container, chatId, chatType);
    callLoad(slots.loadLlmParams, container, chatId, chatType);
  }
  container.get(app::currentChatIdProvider)->set("");
  container.get(multiSelectModeProvider)->set(false);
  container.get(selectedMessagesProvider)->clearSelection();
  if (chatType == proto::CT_GROUP && slots.loadGroupLiveRooms) {
    slots.loadGroupLiveRooms(container, chatId);
  }
}

}  // namespace chat
