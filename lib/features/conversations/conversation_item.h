// ConversationItem: one row of the conversation list. Rows are shared mutable records: the
// full list, the published list and the current chat hold the same objects, so a field
// written in place is seen by every holder at its next redraw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/conversation.pb.h"
#include "core/proto/enums.pb.h"

namespace proto {
// Two mention records are equal when all their fields are; a holder of a record list skips a
// set to an equal list.
inline bool operator==(const AtRecord& a, const AtRecord& b) {
  return a.SerializeAsString() == b.SerializeAsString();
}
}  // namespace proto

namespace conversations {

struct ConversationItem {
  std::string chatId;
  proto::ChatType chatType = proto::ChatType(0);
  std::string conversationName;
  std::string chatName;             // matched by the filter only
  std::string avatarUrl;            // "" = the default avatar
  std::string conversationContent;  // last-message preview
  int unreadCount = 0;
  int isAt = 0;  // 1 while an unread message mentions the user
  std::vector<proto::AtRecord> atRecords;
  int noNotify = 0;          // 1 = muted
  std::int64_t msgTime = 0;  // seconds
  int isVip = 0;
  int certificationLevel = 0;  // 1 verified, 2 city mark

  // Field by field from a listed conversation; sort, avatarId and updateTime are not kept.
  static std::shared_ptr<ConversationItem> fromResponse(
      const proto::ConversationListResponseConversationItem& item);
};

using ConversationRow = std::shared_ptr<ConversationItem>;
using ConversationRows = std::vector<ConversationRow>;

}  // namespace conversations
