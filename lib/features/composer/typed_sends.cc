// The typed sends besides text: forms, stickers and uploaded images, files and videos.
#include <utility>

#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/composer/message_sender.h"
#include "features/composer/send_answer.h"
#include "features/composer/send_local_echo.h"
#include "features/composer/send_message.h"
#include "ui/format/ids.h"

namespace composer {

// A new id ties together the local echo, the pending record and the request. The echo goes into
// the list before the request is made, so the form shows without waiting for an answer.
void MessageSender::sendFormMessage(std::string formJson, proto::ChatType chatType,
                                    std::string chatId, proto::Instruction instruction,
                                    std::vector<proto::User1> mentions) {
  if (!checkSendAllowed(container_, chatId, proto::CONTENT_TYPE_FORM)) return;
  if (formJson.empty()) return;
  // Cleared only after both checks, so a refused or empty form leaves the chosen instruction
  // selected. The instruction argument is a copy of its own and still goes out.
  clearSelectedInstruction(container_);

  std::string msgId = ui::compactUuid();
  proto::Content content;
  content.set_formjson(formJson);
  for (const auto& id : uniqueMentionIds(mentions)) content.add_at(id);

  auto list = container_.get(chat::messageListProvider, chatId);
  // The request still needs the content, so the echo gets it unmoved; the move comes at
  // sendMessage.
  list->addSentMessage(buildLocalEcho(container_, msgId, proto::CONTENT_TYPE_FORM, content,
                                      chatType, chatId, instruction, ""));

  PendingSend pending = pendingSend(msgId, chatType, chatId);
  // The form's JSON is kept in the text field, so whoever handles a failed form must read it from
  // there.
  pending.failInfo.text = formJson;
  pending.failInfo.instruction = instruction;
  pending.failInfo.mentions = mentionIdsOnly(mentions);

  auto call = sendMessage(container_, msgId, chatType, chatId, instruction.id(),
                          proto::CONTENT_TYPE_FORM, std::move(content), "", proto::MediaInfo{});
  // Both are moved in: finishSend takes over the call and the record with the failure details, so
  // every field must be filled in before this point.
  finishSend(container_, std::move(pending), std::move(call));
}

// Like the form send, this makes its own message id and adds the echo; the image, file and video
// sends below take an id from the caller and add nothing to the list.
void MessageSender::sendExpressionMessage(std::string imageKey, proto::ChatType chatType,
                                          std::string chatId, proto::Instruction instruction,
                                          std::string expressionId, std::int64_t stickerId,
                                          std::int64_t stickerPackId, QuotedMessage quotedMessage) {
  if (!checkSendAllowed(container_, chatId, proto::CONTENT_TYPE_EXPRESSION)) return;
  if (imageKey.empty()) return;
  clearSelectedInstruction(container_);

  std::string msgId = ui::compactUuid();
  proto::Content sent;
  sent.set_imagename(imageKey);
  sent.set_expressionid(expressionId);
  sent.set_stickerid(stickerId);
  sent.set_stickerpackid(stickerPackId);
  // Done before shown is copied from sent, so that the echo and the request carry the same quote.
  applyQuoteFields(quotedMessage, sent);
  // The list shows the sticker from its address; the service takes the key alone.
  proto::Content shown = sent;
  shown.set_imageurl(core::imageUrlForKey(imageKey));

  auto list = container_.get(chat::messageListProvider, chatId);
  list->addSentMessage(buildLocalEcho(container_, msgId, proto::CONTENT_TYPE_EXPRESSION,
                                      std::move(shown), chatType, chatId, instruction,
                                      quotedMessage.msgId));

  PendingSend pending = pendingSend(msgId, chatType, chatId);
  pending.failInfo.instruction = proto::Instruction{};
  pending.failInfo.msgId = msgId;
  pending.failInfo.imageKey = imageKey;
  pending.failInfo.expressionId = expressionId;
  pending.failInfo.stickerId = stickerId;
  pending.failInfo.stickerPackId = stickerPackId;
  pending.failInfo.quotedMessage = failQuoteOf(quotedMessage);

  auto call = sendMessage(container_, msgId, chatType, chatId, instruction.id(),
                          proto::CONTENT_TYPE_EXPRESSION, std::move(sent), quotedMessage.msgId,
                          proto::MediaInfo{});
  finishSend(container_, std::move(pending), std::move(call));
}

// Sends an image that already has a key. The caller passes the message id and no echo is added
// here, so the list entry has to come from elsewhere if the chat is to show one.
void MessageSender::sendImageMessage(std::string imageKey, proto::ChatType chatType,
                                     std::string chatId, proto::Instruction instruction,
                                     std::string localPath, std::string msgId,
                                     proto::MediaInfo mediaInfo, QuotedMessage quotedMessage) {
  if (!checkSendAllowed(container_, chatId, proto::CONTENT_TYPE_IMAGE)) return;
  if (imageKey.empty()) return;
  clearSelectedInstruction(container_);

  proto::Content content;
  content.set_imagename(imageKey);
  applyQuoteFields(quotedMessage, content);

  PendingSend pending = pendingSend(msgId, chatType, chatId);
  // Changes the message item once the send succeeds; imageKey is captured by value because the
  // callback can outlive this call.
  pending.onSuccess = [imageKey](core::MessageItem& item) { item.content.set_imagename(imageKey); };
  pending.failInfo.instruction = instruction;
  // Both the local path and the key are kept, so a failed image still has its file on disk and its
  // uploaded copy to refer to.
  pending.failInfo.localPath = localPath;
  pending.failInfo.msgId = msgId;
  pending.failInfo.imageKey = imageKey;
  pending.failInfo.quotedMessage = failQuoteOf(quotedMessage);

  auto call =
      sendMessage(container_, msgId, chatType, chatId, instruction.id(), proto::CONTENT_TYPE_IMAGE,
                  std::move(content), quotedMessage.msgId, std::move(mediaInfo));
  finishSend(container_, std::move(pending), std::move(call));
}

void MessageSender::sendFileMessage(std::string fileKey, std::string fileName,
                                    std::int64_t fileSize, proto::ChatType chatType,
                                    std::string chatId, proto::Instruction instruction,
                                    std::string msgId, proto::MediaInfo mediaInfo) {
  if (!checkSendAllowed(container_, chatId, proto::CONTENT_TYPE_FILE)) return;
  if (fileKey.empty()) return;
  clearSelectedInstruction(container_);

  proto::Content content;
  content.set_fileurl(fileKey);
  content.set_filename(fileName);
  content.set_filesize(fileSize);

  PendingSend pending = pendingSend(msgId, chatType, chatId);
  // The request carries the bare key, while the item gets the full address after success: key
  // a/b.pdf becomes the file base followed by a/b.pdf. The base is read when the callback runs,
  // not when the send starts.
  pending.onSuccess = [fileKey, fileName](core::MessageItem& item) {
    item.content.set_fileurl(core::cdnBases().file + fileKey);
    item.content.set_filename(fileName);
  };
  pending.failInfo.instruction = instruction;
  pending.failInfo.msgId = msgId;
  pending.failInfo.fileKey = fileKey;
  pending.failInfo.fileName = fileName;
  pending.failInfo.fileSize = fileSize;

  auto call = sendMessage(container_, msgId, chatType, chatId, instruction.id(),
                          proto::CONTENT_TYPE_FILE, std::move(content), "", std::move(mediaInfo));
  finishSend(container_, std::move(pending), std::move(call));
}

void MessageSender::sendVideoMessage(proto::ChatType chatType, std::string chatId,
                                     proto::Instruction instruction, std::string videoKey,
                                     std::string msgId, proto::MediaInfo mediaInfo) {
  if (!checkSendAllowed(container_, chatId, proto::CONTENT_TYPE_VIDEO)) return;
  if (videoKey.empty()) return;
  clearSelectedInstruction(container_);

  proto::Content content;
  content.set_videourl(videoKey);

  PendingSend pending = pendingSend(msgId, chatType, chatId);
  // Built now, unlike the file's address, which is put together only in its success callback. The
  // content that is sent holds the key alone.
  pending.videoAddress = core::cdnBases().video + videoKey;
  pending.failInfo.instruction = instruction;
  pending.failInfo.msgId = msgId;
  // Kept so that the video can go again without another upload.
  pending.failInfo.videoKey = videoKey;
  // Must be copied before the call below moves mediaInfo away; in the reverse order a failed video
  // would keep a moved-from value.
  pending.failInfo.mediaInfo = mediaInfo;

  auto call = sendMessage(container_, msgId, chatType, chatId, instruction.id(),
                          proto::CONTENT_TYPE_VIDEO, std::move(content), "", std::move(mediaInfo));
  finishSend(container_, std::move(pending), std::move(call));
}

}  // namespace composer
