// MessageItem: one message as the chat page and the composer hold it. A plain value; a
// change makes a new record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/models/send_fail_info.h"
#include "core/proto/group.pb.h"
#include "core/proto/message.pb.h"

namespace core {

enum class MessageSendStatus { success, fail };

// "MessageSendStatus.success" / "MessageSendStatus.fail"
std::string toString(MessageSendStatus status);

// The instruction a message was sent with.
struct MessageInstruction {
  std::string name;
  std::int64_t instructionType = 0;
};

// A file message that this device already downloaded.
struct DownloadRecord {
  std::string downloadPath;
};

struct MessageItem {
  std::string msgId;
  proto::ContentType contentType = proto::CONTENT_TYPE_UNKNOWN;
  std::int64_t isRecall = 0;
  proto::Content content;
  std::string position;  // "left" (someone else's) or "right" (own)
  std::string nickname;
  std::string avatarUrl;
  MessageInstruction instruction;
  std::int64_t sendTime = 0;
  std::int64_t sequence = 0;
  std::int64_t editTime = 0;
  std::int64_t isVip = 0;
  std::vector<proto::TagGroup> tagGroups;
  std::string senderId;
  proto::SenderType senderType = proto::SENDER_TYPE_UNKNOWN;
  std::string parentId;
  // None while being sent and for received messages.
  std::optional<MessageSendStatus> sendStatus;
  std::optional<SendFailInfo> failInfo;
  std::optional<DownloadRecord> downloadRecord;

  // A listed message, field by field; the sender's fields come from its `sender`.
  static MessageItem fromListItem(const proto::MsgListResponseMsgItem& item);

  // "MessageItem{msgId: ..., ...}" for logs; editTime, tagGroups and the download record
  // are left out.
  std::string toString() const;
};

}  // namespace core
