// The preview update of the sending side.
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/message_preview.h"

namespace conversations {

void updatePreviewAfterSend(core::Container& container, const core::MessageItem& item,
                            proto::ChatType chatType, const std::string& chatId) {
  std::string preview = messagePreview(item.contentType, item.content, PreviewSource::send);
  if (chatType == proto::CT_GROUP) {
    std::string name;
    if (auto& info = chatSlots().chatInfo) name = info(container, chatId).myGroupNickname;
    if (name.empty()) name = core::currentUser.nickname();
    preview = name + ":" + preview;
  }
  container.get(conversationListProvider)->updateLastMessage(chatId, preview, false);
}

}  // namespace conversations
