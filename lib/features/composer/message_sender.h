// MessageSender: every message the user sends from a chat goes through here.
//
//   composer::MessageSender(container).sendTextMessage(
//       text, chatType, chatId, instruction, mentions, proto::CONTENT_TYPE_TEXT, quote);
//
// Each send checks the chat's content-type restriction, resets the chosen instruction,
// inserts the message into the chat's list at once (the local echo; uploads insert their
// pending item themselves) and posts it. The answer finds the item again by msgId and
// marks it sent (with the service's sequence, and the conversation preview updated) or
// failed (toast, and a SendFailInfo for "重新发送"). The methods return before the service
// answers and report nothing; an answer that arrives after a sign-out is dropped. The
// sender keeps nothing between calls: make one per send. Main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/bot.pb.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/user.pb.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"
#include "features/chat/views/bubble_slots.h"  // Instruction equality for the holder

namespace core {
class Container;
}

namespace composer {

struct QuotedMessage;  // features/composer/quoted_message.h

// Toasts.
inline constexpr const char* kSendNetworkError = "由于网络错误发送失败，请稍后重试！";
inline constexpr const char* kContentTypeRestricted = "该群限制发送此类型消息";

// The instruction chosen in the composer (all chats); an empty Instruction when none.
inline const auto selectedInstructionProvider =
    core::stateProvider("selectedInstructionProvider", proto::Instruction{});

// Back to the empty instruction.
void clearSelectedInstruction(core::Container& container);

// Whether the chat's group lets the user send this type: allowed unless the group's
// msgTypeLimit lists the type's number and the user's level in it is 0. No toast.
bool canSendContentType(core::Container& container, const std::string& chatId,
                        proto::ContentType type);
// canSendContentType, with the toast kContentTypeRestricted when it is false.
bool checkSendAllowed(core::Container& container, const std::string& chatId,
                      proto::ContentType type);

// The chat's row to the top of the conversation list, and the open chat highlighted again.
// The composer calls it right after starting a send of text, a form or an upload.
void moveChatToTop(core::Container& container, const std::string& chatId);

class MessageSender {
 public:
  explicit MessageSender(core::Container& container) : container_(container) {}

  // Typed text (CONTENT_TYPE_TEXT or CONTENT_TYPE_MARKDOWN). `mentions` has one entry per
  // mention span, repeats allowed; each user id is sent once. An empty text does nothing.
  void sendTextMessage(std::string text, proto::ChatType chatType, std::string chatId,
                       proto::Instruction instruction, std::vector<proto::User1> mentions,
                       proto::ContentType contentType, QuotedMessage quotedMessage);

  // A bot instruction's form, as the form dialog wrote it.
  void sendFormMessage(std::string formJson, proto::ChatType chatType, std::string chatId,
                       proto::Instruction instruction, std::vector<proto::User1> mentions);

  // A sticker: a pack sticker with expressionId "0" and its ids, a custom one with its id
  // as expressionId and both ids 0.
  void sendExpressionMessage(std::string imageKey, proto::ChatType chatType, std::string chatId,
                             proto::Instruction instruction, std::string expressionId,
                             std::int64_t stickerId, std::int64_t stickerPackId,
                             QuotedMessage quotedMessage);

  // Uploaded media: the caller uploaded the file and inserted the pending item under
  // `msgId`; these send it and mark that item.
  void sendImageMessage(std::string imageKey, proto::ChatType chatType, std::string chatId,
                        proto::Instruction instruction, std::string localPath, std::string msgId,
                        proto::MediaInfo mediaInfo, QuotedMessage quotedMessage);
  void sendFileMessage(std::string fileKey, std::string fileName, std::int64_t fileSize,
                       proto::ChatType chatType, std::string chatId, proto::Instruction instruction,
                       std::string msgId, proto::MediaInfo mediaInfo);
  // On success the item gets its address and, once the object store answered, its duration.
  void sendVideoMessage(proto::ChatType chatType, std::string chatId,
                        proto::Instruction instruction, std::string videoKey, std::string msgId,
                        proto::MediaInfo mediaInfo);

  // "重新发送" of a failed message. The item is found by msgId (`position` is only where
  // the row was; a push or a reload may have moved it). Text, Markdown, forms and stickers
  // go again as a new message; images, files and videos go again under their msgId, shown
  // as pending at the newest end. An upload whose key is missing is uploaded again from its
  // local file; a message that cannot be sent again stays as it is, with its resend offer.
  void resendMessage(const core::MessageItem& item, int position);

 private:
  core::Container& container_;
};

}  // namespace composer
