// What the conversation list's row menu, its clicks and the pin strip do. The view only
// forwards input here; every step goes through the holders of `container`. Main loop only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/conversations/conversation_item.h"
#include "features/conversations/sticky_list.h"

namespace core {
class Container;
}

namespace conversations {

inline constexpr char kMenuPin[] = "置顶";
inline constexpr char kMenuUnpin[] = "取消置顶";
inline constexpr char kMenuMute[] = "消息免打扰";
inline constexpr char kMenuUnmute[] = "允许消息通知";
inline constexpr char kMenuRemove[] = "删除会话";
inline constexpr char kMenuPinFirst[] = "移到首位";

// POST v1/friend/no-notify {"chatId", "noNotify"}: the answer body, "" after a logged
// failure.
core::Task<std::string> setNoNotify(std::string chatId, int noNotify);
// POST /v1/conversation/remove {"chatId"}: the answer body; a failure is raised.
core::Task<std::string> removeConversation(std::string chatId);

// None when the answer's "code" is 1; otherwise the text to toast: its "msg", or "网络错误"
// when there is no readable answer.
std::optional<std::string> answerFailure(const std::string& body);

// The three titles of a row's menu for a chat in this state.
std::vector<std::string> conversationMenuTitles(bool pinned, int noNotify);

// The row menu's actions; each runs its request and then its follow-up.
core::Task<void> pinConversation(core::Container& container, std::string chatId,
                                 proto::ChatType chatType, bool pin);
core::Task<void> muteConversation(core::Container& container, std::string chatId, int noNotify);
core::Task<void> deleteConversation(core::Container& container, std::string chatId);

// The pin strip's menu actions.
core::Task<void> movePinFirst(core::Container& container, std::int64_t pinId);
core::Task<void> unpinFromStrip(core::Container& container, StickyItem pin);

// A click on a row: highlight, counts cleared in place, opened, composer pop-ups reset,
// the message list jumped to the newest message.
void openConversationRow(core::Container& container, ConversationRow row);
// A click on a pin: composer pop-ups reset, the chat opened by id (not waited for), toasts
// closed.
void openPinnedChat(core::Container& container, const std::string& chatId);

// Adds the sign-out steps of the pin holders. Called once at start-up.
void installPinnedConversations();

}  // namespace conversations
