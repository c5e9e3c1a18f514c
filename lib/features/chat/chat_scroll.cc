/*
 * Defines the application-wide holder of the chat list's scroll controller, which starts as null,
 * and a shorthand that reads its current value.
 */
#include "features/chat/chat_scroll.h"

#include "core/state/container.h"

namespace chat {

const core::Provider<core::StateHolder<ChatScrollControllerRef>> chatScrollControllerProvider =
    core::stateProvider<ChatScrollControllerRef>("chatScrollControllerProvider", nullptr);

ChatScrollControllerRef chatScrollController(core::Container& container) {
  return container.get(chatScrollControllerProvider)->get();
}

}  // namespace chat
