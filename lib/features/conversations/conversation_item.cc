/*
 * Turns one conversation of the server's list into a new shared row. The strings and mention
 * records are copied, so the row does not depend on the response it came from.
 */
#include "features/conversations/conversation_item.h"

namespace conversations {

std::shared_ptr<ConversationItem> ConversationItem::fromResponse(
    const proto::ConversationListResponseConversationItem& item) {
  auto row = std::make_shared<ConversationItem>();
  row->chatId = item.chatid();
  row->chatType = item.chattype();
  row->conversationName = item.conversationname();
  row->chatName = item.chatname();
  row->avatarUrl = item.avatarurl();
  row->conversationContent = item.conversationcontent();
  // The service's 64-bit counters and flags fit an int.
  row->unreadCount = static_cast<int>(item.unreadcount());
  row->isAt = static_cast<int>(item.isat());
  // Copies the repeated field into the row's own vector, in the server's order; no mentions give
  // an empty vector.
  row->atRecords.assign(item.atrecords().begin(), item.atrecords().end());
  row->noNotify = static_cast<int>(item.nonotify());
  row->msgTime = item.msgtime();
  row->isVip = static_cast<int>(item.isvip());
  row->certificationLevel = static_cast<int>(item.certificationlevel());
  return row;
}

}  // namespace conversations
