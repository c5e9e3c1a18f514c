// "重新发送" of a failed message.
#include <filesystem>
#include <optional>
#include <utility>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/utf8.h"
#include "features/chat/message_list.h"
#include "features/chat/message_media.h"
#include "features/composer/message_sender.h"
#include "features/composer/send_local_echo.h"
#include "features/conversations/current_chat.h"
#include "features/files/upload_key.h"
#include "features/files/upload_service.h"

namespace composer {
namespace {

// Where the message goes again. chatType stays CT_UNKNOWN when the failure record names a chat but
// no type and that chat is not the open one.
struct ResendTarget {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
};

// The chat named in the failure record; without one, the open chat when its list holds
// the message (the row that offered the resend is in it).
std::optional<ResendTarget> targetOf(core::Container& container, const core::MessageItem& item) {
  auto open = conversations::currentChat(container);
  if (item.failInfo && item.failInfo->chatId && !item.failInfo->chatId->empty()) {
    ResendTarget target{*item.failInfo->chatId, proto::CT_UNKNOWN};
    if (item.failInfo->chatType) {
      target.chatType = *item.failInfo->chatType;
    } else if (open && open->chatId == target.chatId) {
      // The open chat's type is borrowed only when the ids match, as the open chat may by now be
      // another one than the chat the message failed in.
      target.chatType = open->chatType;
    }
    return target;
  }
  // Without a record the message itself has to prove the chat. Not found in the open chat's list,
  // it has no target and resendMessage gives up without a change.
  if (open && container.get(chat::messageListProvider, open->chatId)->findMessage(item.msgId)) {
    return ResendTarget{open->chatId, open->chatType};
  }
  return std::nullopt;
}

// The quote a message went out with, from its content when no record was kept.
QuotedMessage quoteOf(const core::MessageItem& item) {
  if (item.failInfo && item.failInfo->quotedMessage) {
    return quoteOfFail(*item.failInfo->quotedMessage);
  }
  QuotedMessage quote;
  // No parent means the message was no reply; the empty quote returned here has present() false.
  if (item.parentId.empty()) return quote;
  const proto::Content& c = item.content;
  quote.msgId = item.parentId;
  quote.preview = c.parent();
  quote.imageName = c.parentimgname();
  quote.imageUrl = c.parentimgurl();
  quote.videoUrl = c.parentvideourl();
  quote.videoDuration = c.parentvideoduration();
  // The content has no field read here for the quoted sender, but applyQuoteFields writes a media
  // quote's parent as the name plus this colon. So the name is cut back out: a preview of "Ann"
  // plus the colon gives senderName "Ann". Only a colon at the very end counts, and only for an
  // image or video quote; other previews leave senderName empty.
  const std::string colon = kMediaQuoteColon;
  if ((!quote.imageName.empty() || !quote.videoUrl.empty()) &&
      quote.preview.size() >= colon.size() &&
      quote.preview.compare(quote.preview.size() - colon.size(), colon.size(), colon) == 0) {
    quote.senderName = quote.preview.substr(0, quote.preview.size() - colon.size());
  }
  return quote;
}

// The record's full users come first. The content keeps only ids, so the users rebuilt from it
// have a userid and no name.
std::vector<proto::User1> mentionsOf(const core::MessageItem& item) {
  if (item.failInfo && item.failInfo->mentions) return *item.failInfo->mentions;
  std::vector<proto::User1> out;
  for (const auto& id : item.content.at()) out.emplace_back().set_userid(id);
  return out;
}

// The content is not searched for an instruction: without a recorded one the message goes out with
// an empty one.
proto::Instruction instructionOf(const core::MessageItem& item) {
  if (item.failInfo && item.failInfo->instruction) return *item.failInfo->instruction;
  return {};
}

// The recorded value of one field, picked by member pointer, else the fallback. A field that is
// set but empty still wins over the fallback: a stored "" with fallback "a.txt" gives "". T is
// deduced from both the field and the fallback, so their types must match exactly, which is why
// callers write std::string() rather than "".
template <class T>
T storedOr(const std::optional<core::SendFailInfo>& info,
           std::optional<T> core::SendFailInfo::*field, T fallback) {
  if (info && (*info).*field) return *((*info).*field);
  return fallback;
}

// A local file the message was made from: the kept path, else a content address that is
// a path on this device, in a message this device made (never one that came from elsewhere).
std::string localFileOf(const chat::MessageListNotifier& list, const core::MessageItem& item,
                        const std::string& contentAddress) {
  std::string path = storedOr(item.failInfo, &core::SendFailInfo::localPath, std::string());
  if (path.empty() && chat::mediaSourceOf(contentAddress, list.sentFromThisDevice(item.msgId)) ==
                          chat::MediaSource::localFile) {
    path = contentAddress;
  }
  // With an error code the check does not throw; a path that cannot be examined counts as no file
  // and gives "", just as a deleted file or a directory does.
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return "";
  return path;
}

// Back at the newest end as pending (no status, no failure record), under its msgId, so
// that the answer of the new send finds it.
void requeue(chat::MessageListNotifier& list, core::MessageItem item) {
  // Content changed from elsewhere since it was made stays out of the send record.
  const bool own = list.sentFromThisDevice(item.msgId);
  // Removed and added again rather than replaced, because a replacement would not move the item.
  // The item is a copy taken by value, so the removal cannot take it away.
  list.removeMessage(item.msgId);
  item.sendStatus.reset();
  item.failInfo.reset();
  // Zero is also what buildLocalEcho gives a new message; handleSendResponse writes the service's
  // sequence once the send succeeds.
  item.sequence = 0;
  if (own) {
    list.addSentMessage(std::move(item));
  } else {
    list.addMessage(std::move(item));
  }
}

// The gate in front of resendMessage's switch, and the two must agree: a type added here without a
// case there passes the checks and then does nothing.
bool isResendable(proto::ContentType type) {
  switch (type) {
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_MARKDOWN:
    case proto::CONTENT_TYPE_FORM:
    case proto::CONTENT_TYPE_EXPRESSION:
    case proto::CONTENT_TYPE_IMAGE:
    case proto::CONTENT_TYPE_FILE:
    case proto::CONTENT_TYPE_VIDEO:
      return true;
    default:
      return false;
  }
}

// Picks the upload call, the failure toast and the send method in uploadAndSend.
enum class UploadKind { image, file, video };

const char* uploadFailedText(UploadKind kind) {
  switch (kind) {
    case UploadKind::image:
      return files::kImageUploadFailed;
    case UploadKind::file:
      return files::kFileUploadFailed;
    case UploadKind::video:
      return files::kVideoUploadFailed;
  }
  return files::kFileUploadFailed;
}

// Failed again before it could be sent: the resend offer comes back, the path kept.
void markUploadFailed(core::Container& container, const ResendTarget& target,
                      const core::MessageItem& original, const std::string& path) {
  auto list = container.get(chat::messageListProvider, target.chatId);
  // Looked up again by msgId, since the upload took time and the message may have left the list;
  // then there is nothing to mark.
  chat::MessageRef found = list->findMessage(original.msgId);
  if (!found) return;
  core::MessageItem item = *found;
  item.sendStatus = core::MessageSendStatus::fail;
  // The record comes from the original, as requeue cleared the one on the listed item. This keeps
  // its text, quote, mentions and instruction for the next try. A message that never had a record
  // gets a fresh one.
  item.failInfo = original.failInfo.value_or(core::SendFailInfo{});
  // With the chat recorded, targetOf finds it next time even when another chat is open.
  item.failInfo->chatId = target.chatId;
  item.failInfo->chatType = target.chatType;
  item.failInfo->msgId = original.msgId;
  // localFileOf looks at this path first, so the next resend can start from the same file.
  item.failInfo->localPath = path;
  list->replaceMessage(std::move(item));
}

// Uploads the file, then sends the message under its old msgId. It runs detached and outlives
// resendMessage, so item, target and path are taken by value; only the container is a pointer and
// must outlive the upload. The item still carries the failure record, which the sends below and
// markUploadFailed read.
core::Task<void> uploadAndSend(core::Container* container, core::MessageItem item,
                               ResendTarget target, UploadKind kind, std::string path) {
  // Taken before the first wait, so that a session change during the key step or the upload is
  // noticed afterwards.
  const std::int64_t generation = core::sessionGeneration;
  files::PutResult uploaded;
  bool ok = true;
  try {
    auto keying = files::UploadService::uploadKeyForFile(path);
    std::string key = co_await std::move(keying);
    std::string file = path;
    std::string msgId = item.msgId;
    auto upload =
        kind == UploadKind::image   ? files::UploadService::uploadImageMessageFile(file, key, msgId)
        : kind == UploadKind::video ? files::UploadService::uploadVideoMessageFile(file, key, msgId)
                                    : files::UploadService::uploadFileMessageFile(file, key, msgId);
    uploaded = co_await std::move(upload);
  } catch (...) {
    // A failure of either step only sets the flag. The toast and the list change wait until the
    // session has been checked, and an upload that returns an empty key takes the same path.
    ok = false;
  }
  // Comes before the toast and before the container is used: the result of an earlier session must
  // neither show nor touch the new session's lists.
  if (core::sessionGeneration != generation) co_return;
  if (!ok || uploaded.key.empty()) {
    app::showToast(uploadFailedText(kind));
    markUploadFailed(*container, target, item, path);
    co_return;
  }

  // The item is already back in the list through requeue, so each send passes its msgId for the
  // answer to find it.
  MessageSender sender(*container);
  const proto::Instruction instruction = instructionOf(item);
  switch (kind) {
    case UploadKind::image:
      sender.sendImageMessage(uploaded.key, target.chatType, target.chatId, instruction, path,
                              item.msgId, proto::MediaInfo{}, quoteOf(item));
      break;
    case UploadKind::file: {
      std::string name =
          storedOr(item.failInfo, &core::SendFailInfo::fileName, item.content.filename());
      // An empty name can come from the record as well as from the content, since storedOr returns
      // a stored empty value; the path is the last source.
      if (name.empty()) name = core::fileDisplayName(path);
      sender.sendFileMessage(uploaded.key, name, uploaded.fsize, target.chatType, target.chatId,
                             instruction, item.msgId, proto::MediaInfo{});
      break;
    }
    case UploadKind::video:
      sender.sendVideoMessage(
          target.chatType, target.chatId, instruction, uploaded.key, item.msgId,
          storedOr(item.failInfo, &core::SendFailInfo::mediaInfo, proto::MediaInfo{}));
      break;
  }
}

}  // namespace

// Finds the chat, checks that the message may go again, then sends it in one of two ways. Text,
// form and expression messages are removed and sent without their old msgId. Image, file and video
// messages keep their msgId: requeue makes them pending, and they go out at once with a recorded
// key or after an upload. Each return before a removal or requeue leaves the failed message as it
// was.
void MessageSender::resendMessage(const core::MessageItem& given, int /*position*/) {
  std::optional<ResendTarget> target = targetOf(container_, given);
  if (!target) return;
  auto list = container_.get(chat::messageListProvider, target->chatId);
  // The list's own copy: the row's may be older than the list.
  chat::MessageRef found = list->findMessage(given.msgId);
  if (!found) return;
  // A copy, because the cases below take the message out of the list and go on reading item, and
  // info refers into it.
  const core::MessageItem item = *found;
  const auto& info = item.failInfo;
  const proto::ContentType type = item.contentType;
  // Other types cannot be sent again: they stay, with their resend offer.
  if (!isResendable(type)) return;
  // A refused type keeps the message: it is removed only when it goes again.
  if (!checkSendAllowed(container_, target->chatId, type)) return;

  switch (type) {
    case proto::CONTENT_TYPE_FORM: {
      std::string form = storedOr(info, &core::SendFailInfo::text, item.content.formjson());
      // Checked before the removal, so a message with nothing to send is not lost from the list.
      if (form.empty()) return;
      list->removeMessage(item.msgId);
      sendFormMessage(form, target->chatType, target->chatId, instructionOf(item),
                      mentionsOf(item));
      return;
    }
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_MARKDOWN: {
      std::string text = storedOr(info, &core::SendFailInfo::text, item.content.text());
      if (text.empty()) return;
      // The send is not given the old msgId and so cannot update this row; left in place, the
      // failed row would stay beside the new message.
      list->removeMessage(item.msgId);
      sendTextMessage(text, target->chatType, target->chatId, instructionOf(item), mentionsOf(item),
                      storedOr(info, &core::SendFailInfo::contentType, type), quoteOf(item));
      return;
    }
    case proto::CONTENT_TYPE_EXPRESSION: {
      std::string key = storedOr(info, &core::SendFailInfo::imageKey, item.content.imagename());
      if (key.empty()) return;
      list->removeMessage(item.msgId);
      sendExpressionMessage(
          key, target->chatType, target->chatId, proto::Instruction{},
          storedOr(info, &core::SendFailInfo::expressionId, item.content.expressionid()),
          storedOr(info, &core::SendFailInfo::stickerId, item.content.stickerid()),
          storedOr(info, &core::SendFailInfo::stickerPackId, item.content.stickerpackid()),
          quoteOf(item));
      return;
    }
    case proto::CONTENT_TYPE_IMAGE: {
      // Only the failure record can supply the key. With key "k1" the image is sent without an
      // upload; with no key but an existing file it is uploaded first; with neither it stays
      // failed.
      std::string key = storedOr(info, &core::SendFailInfo::imageKey, std::string());
      std::string path = localFileOf(*list, item, item.content.imageurl());
      if (!key.empty()) {
        // requeue clears the failure record on its own copy only, so item and info still hold what
        // the arguments below read.
        requeue(*list, item);
        sendImageMessage(key, target->chatType, target->chatId, instructionOf(item),
                         storedOr(info, &core::SendFailInfo::localPath, path), item.msgId,
                         proto::MediaInfo{}, quoteOf(item));
      } else if (!path.empty()) {
        requeue(*list, item);
        // Detached, so resendMessage returns at once and the message shows as pending during the
        // upload.
        uploadAndSend(&container_, item, *target, UploadKind::image, path).detach();
      }
      return;
    }
    case proto::CONTENT_TYPE_FILE: {
      // A recorded key skips the upload, so name and size come from the record or the content;
      // after a new upload the size is the one the upload reports.
      std::string key = storedOr(info, &core::SendFailInfo::fileKey, std::string());
      std::string path = localFileOf(*list, item, item.content.fileurl());
      if (!key.empty()) {
        requeue(*list, item);
        sendFileMessage(key, storedOr(info, &core::SendFailInfo::fileName, item.content.filename()),
                        storedOr(info, &core::SendFailInfo::fileSize, item.content.filesize()),
                        target->chatType, target->chatId, instructionOf(item), item.msgId,
                        proto::MediaInfo{});
      } else if (!path.empty()) {
        requeue(*list, item);
        uploadAndSend(&container_, item, *target, UploadKind::file, path).detach();
      }
      return;
    }
    case proto::CONTENT_TYPE_VIDEO: {
      // Same choice as for an image: recorded key first, then the local file, else no change. The
      // recorded media information goes along on both ways.
      std::string key = storedOr(info, &core::SendFailInfo::videoKey, std::string());
      std::string path = localFileOf(*list, item, item.content.videourl());
      if (!key.empty()) {
        requeue(*list, item);
        sendVideoMessage(target->chatType, target->chatId, instructionOf(item), key, item.msgId,
                         storedOr(info, &core::SendFailInfo::mediaInfo, proto::MediaInfo{}));
      } else if (!path.empty()) {
        requeue(*list, item);
        uploadAndSend(&container_, item, *target, UploadKind::video, path).detach();
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace composer
