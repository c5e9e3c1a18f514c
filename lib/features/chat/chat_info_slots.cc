// The chat information slots the push hub and the conversation list call, and the reset of
// the records they fill.
#include <memory>
#include <string>
#include <utility>

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/conversations/chat_slots.h"

namespace chat {

namespace {

// Holds the record while the caller waits, so a sign-out meanwhile cannot free it.
core::Task<void> loadChatInfoOf(std::shared_ptr<ChatInfoNotifier> notifier,
                                proto::ChatType chatType) {
  auto load = notifier->loadMissingChatInfo(chatType);
  co_await std::move(load);
}

conversations::ChatInfoFacts chatInfoFacts(core::Container& container, const std::string& chatId) {
  const ChatInfo& info = container.get(chatInfoProvider, chatId)->state();
  return {info.name, info.noNotify, info.myGroupNickname};
}

}  // namespace

void installChatInfoSlots() {
  auto& slots = conversations::chatSlots();
  slots.chatInfo = &chatInfoFacts;
  slots.loadChatInfo = [](core::Container& container, const std::string& chatId,
                          proto::ChatType chatType) {
    return loadChatInfoOf(container.get(chatInfoProvider, chatId), chatType);
  };
  slots.setChatInfoAvatar = &setChatInfoAvatar;
  slots.setChatInfoName = &setChatInfoName;
  slots.setChatInfoNoNotify = &setChatInfoNoNotify;
  slots.setChatInfoSticky = &setChatInfoSticky;
  app::addSessionResetStep(app::SessionResetStage::chatInfo,
                           [](core::Container& c) { c.discard(chatInfoProvider); });
}

}  // namespace chat
