// What the chat information page's switches, name, avatar, category and buttons do. A setting
// changes on screen only when the service accepts it (a header code CS_SUCCESS, an envelope
// code 1); a refusal toasts the answer's message, a request without a readable answer
// "网络错误". Each accepted answer sets its one field in the record the chat's
// ChatInfoNotifier holds when it arrives. Group and bot edits go through the chat's edit
// queue (chat_edit_queue.h). Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/async/task.h"
#include "features/chat/chat_info_action_slots.h"
#include "features/files/file_pickers.h"

namespace core {
class Container;
}

namespace chat {

struct ChatInfo;
struct GroupEdit;

inline constexpr char kInfoNetworkError[] = "网络错误";
inline constexpr char kAvatarTooLarge[] = "图片不能超过10MB，请重新选择。";
inline constexpr std::int64_t kChatAvatarMaxBytes = 10485760;
inline constexpr char kClearFailed[] = "清空失败";
inline constexpr char kDeleted[] = "删除成功";
inline constexpr char kClearTarget[] = "清空聊天记录";

// The group's whole record as edit-group takes it, the avatar as held.
GroupEdit groupEditOf(const ChatInfo& info);

core::Task<void> setChatInfoSwitch(core::Container& container, std::string chatId,
                                   ChatInfoSwitch which, bool on);
// True when the service took the name.
core::Task<bool> saveChatName(core::Container& container, std::string chatId, std::string name);
// The picked image: too large, unreadable or refused uploads toast and change nothing.
core::Task<void> changeChatAvatar(core::Container& container, std::string chatId,
                                  files::PickedFile picked);
core::Task<void> changeGroupCategory(core::Container& container, std::string chatId,
                                     std::string category, std::int64_t categoryId);

// The steps after each button's confirmation.
core::Task<void> clearChatHistory(core::Container& container, std::string chatId);
core::Task<void> deleteOrLeaveChat(core::Container& container, std::string chatId,
                                   proto::ChatType chatType);
core::Task<void> stopOrRestoreBot(core::Container& container, std::string chatId);
core::Task<void> dismissOwnGroup(core::Container& container, std::string chatId);
core::Task<void> leaveCommunityBoard(core::Container& container, std::string chatId);

// Fills chatInfoActionSlots(): the buttons ask with ActionConfirmDialog first.
void installChatInfoActions();

}  // namespace chat
