/*
 * Puts a coroutine into the coin tasks' hook that opens a chat by id through currentChatProvider;
 * a repeated install just replaces it.
 */
#include "features/me/chat_link/raffle_chat_link.h"

#include "core/state/container.h"
#include "features/conversations/current_chat.h"
#include "features/me/coin_tasks.h"

namespace me {

void installRaffleChatLink() {
  coinTaskSlots().openChatById = [](core::Container& container,
                                    std::string chatId) -> core::Task<void> {
    auto opening = container.get(conversations::currentChatProvider)->openChatById(chatId);
    co_await std::move(opening);
  };
}

}  // namespace me
