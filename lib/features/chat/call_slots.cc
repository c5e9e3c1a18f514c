/*
 * Keeps one process-wide pair of callbacks and forwards each call to its slot, or logs when that
 * slot is empty.
 */
#include "features/chat/call_slots.h"

#include "core/log/log.h"

namespace chat {

// Built on first use and returned by reference, so what is assigned through it is what both
// functions below see.
CallSlots& callSlots() {
  static CallSlots slots;
  return slots;
}

void startOrJoinVoiceRoom(core::Container& container, Gtk::Widget& context,
                          const std::string& chatId, proto::ChatType chatType,
                          const std::string& roomId, bool directJoin) {
  // Tested first because calling an empty std::function throws std::bad_function_call.
  if (auto& start = callSlots().startOrJoinVoiceRoom) {
    start(container, context, chatId, chatType, roomId, directJoin);
    return;
  }
  core::appLog("[通话] 群通话尚不可用: " + chatId + " 房间 " + roomId);
}

void openCallPage(core::Container& container, Gtk::Widget& context,
                  const conversations::ConversationItem& conversation,
                  const std::vector<std::string>& invitedUserIds, bool video) {
  if (auto& open = callSlots().openCallPage) {
    open(container, context, conversation, invitedUserIds, video);
    return;
  }
  core::appLog(std::string("[通话] 通话页面尚不可用: ") + (video ? "视频 " : "语音 ") +
               conversation.chatId);
}

}  // namespace chat
