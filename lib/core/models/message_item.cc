#include "core/models/message_item.h"

#include <google/protobuf/text_format.h>

namespace core {

namespace {

std::string contentText(const proto::Content& content) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetUseUtf8StringEscaping(true);
  std::string text;
  printer.PrintToString(content, &text);
  // Single-line mode leaves a blank after the last field.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string instructionText(const MessageInstruction& instruction) {
  return "{name: " + instruction.name +
         ", instructionType: " + std::to_string(instruction.instructionType) + "}";
}

}  // namespace

std::string toString(MessageSendStatus status) {
  return status == MessageSendStatus::success ? "MessageSendStatus.success"
                                              : "MessageSendStatus.fail";
}

MessageItem MessageItem::fromListItem(const proto::MsgListResponseMsgItem& item) {
  MessageItem out;
  out.msgId = item.msgid();
  out.contentType = item.contenttype();
  out.isRecall = item.isrecall();
  out.content = item.content();
  out.position = item.position();
  const proto::Sender& sender = item.sender();
  out.nickname = sender.sendernickname();
  out.avatarUrl = sender.senderavatarurl();
  out.isVip = sender.isvip();
  out.tagGroups.assign(sender.taggroups().begin(), sender.taggroups().end());
  out.senderId = sender.senderid();
  out.senderType = sender.sendertype();
  out.instruction.name = item.instruction().name();
  out.instruction.instructionType = item.instruction().instructiontype();
  out.sendTime = item.sendtime();
  out.sequence = item.sequence();
  out.editTime = item.edittime();
  out.parentId = item.parentid();
  // A record without a path says nothing was saved on this device.
  if (item.contenttype() == proto::CONTENT_TYPE_FILE && item.has_filedownloadrecord() &&
      !item.filedownloadrecord().downloadpath().empty()) {
    out.downloadRecord = DownloadRecord{item.filedownloadrecord().downloadpath()};
  }
  return out;
}

std::string MessageItem::toString() const {
  return "MessageItem{msgId: " + msgId + ", contentType: " + proto::ContentType_Name(contentType) +
         ", isRecall: " + std::to_string(isRecall) + ", content: " + contentText(content) +
         ", position: " + position + ", nickname: " + nickname + ", avatarUrl: " + avatarUrl +
         ", instruction: " + instructionText(instruction) +
         ", sendTime: " + std::to_string(sendTime) + ", sequence: " + std::to_string(sequence) +
         ", isVip: " + std::to_string(isVip) + ", senderId: " + senderId +
         ", senderType: " + proto::SenderType_Name(senderType) + ", parentId: " + parentId +
         ", sendStatus: " + (sendStatus ? core::toString(*sendStatus) : "null") +
         ", failInfo: " + (failInfo ? core::toString(*failInfo) : "null") + "}";
}

}  // namespace core
