/*
 * Runs one coroutine, uploadAndSendMedia, behind all the send actions, which differ only in the
 * kind and origin they pass. It enters a pending item in the chat's list, uploads the file,
 * collects its MediaInfo and hands the stored key to MessageSender. One msgId ties together the
 * pending item, the upload progress, the failure mark and the sent message. The session generation
 * is taken at the start and compared again after the waits, before the container is used, so a
 * finished upload cannot touch the state of a later session.
 */
#include "features/composer/media_sends.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <exception>
#include <filesystem>
#include <utility>

#include "app/toast/toast.h"
#include "core/async/worker.h"
#include "core/config/media_urls.h"
#include "core/log/log.h"
#include "core/proto/message.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/utf8.h"
#include "features/chat/message_list.h"
#include "features/composer/local_media_message.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/composer/send_local_echo.h"
#include "features/files/mime_type.h"
#include "features/files/upload_key.h"
#include "features/files/upload_manager.h"
#include "features/files/upload_service.h"
#include "ui/format/ids.h"

namespace composer {
namespace {

// The content type by which checkSendAllowed judges the send, before anything is shown or
// uploaded.
proto::ContentType contentTypeOfMedia(MediaKind kind) {
  switch (kind) {
    case MediaKind::image:
      return proto::CONTENT_TYPE_IMAGE;
    case MediaKind::video:
      return proto::CONTENT_TYPE_VIDEO;
    case MediaKind::file:
      return proto::CONTENT_TYPE_FILE;
  }
  // Reached only by a value outside the enum, which then counts as a file.
  return proto::CONTENT_TYPE_FILE;
}

const char* mediaUploadFailedText(MediaKind kind) {
  switch (kind) {
    case MediaKind::image:
      return files::kImageUploadFailed;
    case MediaKind::video:
      return files::kVideoUploadFailed;
    case MediaKind::file:
      return files::kFileUploadFailed;
  }
  return files::kFileUploadFailed;
}

core::MessageItem pendingMediaItem(core::Container& c, MediaKind kind, const MediaTarget& target,
                                   const proto::Instruction& instruction, const MediaFile& file) {
  switch (kind) {
    case MediaKind::image:
      return LocalImageMessage(c, target.chatType, target.chatId, instruction, file.path);
    case MediaKind::video:
      return LocalVideoMessage(c, target.chatType, target.chatId, instruction, file.path);
    case MediaKind::file:
      // Files leave the switch and are built below it, so every path returns an item.
      break;
  }
  return LocalFileMessage(c, target.chatType, target.chatId, instruction, file.path, file.name,
                          file.size);
}

core::Task<files::PutResult> uploadMedia(MediaKind kind, std::string path, std::string key,
                                         std::string msgId) {
  switch (kind) {
    case MediaKind::image:
      return files::UploadService::uploadImageMessageFile(std::move(path), std::move(key),
                                                          std::move(msgId));
    case MediaKind::video:
      return files::UploadService::uploadVideoMessageFile(std::move(path), std::move(key),
                                                          std::move(msgId));
    case MediaKind::file:
      break;
  }
  return files::UploadService::uploadFileMessageFile(std::move(path), std::move(key),
                                                     std::move(msgId));
}

// The item failed before its send: the resend offer, with what it needs to upload again.
void markMediaUploadFailed(core::Container& c, const MediaTarget& target, MediaKind kind,
                           const std::string& msgId, const proto::Instruction& instruction,
                           const MediaFile& file, const QuotedMessage& quote) {
  // The item is looked up again by msgId, since the list may have changed during the upload. If it
  // is gone there is nothing to mark, and the failure leaves only its toast.
  auto list = c.get(chat::messageListProvider, target.chatId);
  chat::MessageRef found = list->findMessage(msgId);
  if (!found) return;
  // Works on a copy and puts it back whole with replaceMessage, so the item in the list is not
  // altered in place.
  core::MessageItem item = *found;
  item.sendStatus = core::MessageSendStatus::fail;
  core::SendFailInfo info;
  info.chatId = target.chatId;
  info.chatType = target.chatType;
  info.msgId = msgId;
  info.instruction = instruction;
  info.localPath = file.path;
  // Only images carry a quote through uploadAndSendMedia; for the other kinds it is empty here.
  if (kind == MediaKind::image) info.quotedMessage = failQuoteOf(quote);
  // A file item is built from its name and size as well as its path, so a new attempt needs all
  // three.
  if (kind == MediaKind::file) {
    info.fileName = file.name;
    info.fileSize = file.size;
  }
  item.failInfo = std::move(info);
  list->replaceMessage(std::move(item));
}

}  // namespace

// Changes ASCII letters only, so the bytes of other UTF-8 characters stay intact: "Photo.PNG"
// gives ".png".
std::string lowerExtension(const std::string& name) {
  std::string ext = files::fileExtension(name);
  for (char& ch : ext) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return ext;
}

core::Task<std::optional<std::int64_t>> localFileLength(std::string path) {
  auto job = [path = std::move(path)]() -> std::optional<std::int64_t> {
    // The error_code overloads report a failure instead of throwing, so a missing path ends as
    // nullopt.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    // The file can vanish between the two calls, so the error is checked again before the size is
    // used.
    const auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    return static_cast<std::int64_t>(size);
  };
  auto looking = core::runOnWorker(std::move(job));
  co_return co_await std::move(looking);
}

core::Task<std::optional<PixelSize>> imagePixelSize(std::string path) {
  auto job = [path = std::move(path)]() -> std::optional<PixelSize> {
    int width = 0;
    int height = 0;
    // Only the image's header is parsed, not its pixels. An unknown format or a size of zero or
    // less gives no result, so callers never see an empty PixelSize.
    if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
      return std::nullopt;
    }
    return PixelSize{width, height};
  };
  auto reading = core::runOnWorker(std::move(job));
  co_return co_await std::move(reading);
}

core::Task<void> sendLocalMedia(core::Container& container, MediaKind kind, MediaOrigin origin,
                                MediaTarget target, MediaFile file) {
  auto sending = uploadAndSendMedia(container, kind, origin, std::move(target), std::move(file));
  co_await std::move(sending);
}

// Target and file are taken by value because the coroutine outlives the call that started it. The
// container is held by reference and must live until the task ends.
core::Task<bool> uploadAndSendMedia(core::Container& container, MediaKind kind, MediaOrigin origin,
                                    MediaTarget target, MediaFile file) {
  core::Container* c = &container;
  const std::int64_t generation = core::sessionGeneration;
  // Both refusals come before the pending item is made, so a refused send leaves no trace in the
  // list and keeps the quote.
  if (target.chatId.empty()) co_return false;
  if (!checkSendAllowed(*c, target.chatId, contentTypeOfMedia(kind))) co_return false;

  // A copy, so choosing another instruction during the upload does not change this message.
  const proto::Instruction instruction = c->get(selectedInstructionProvider)->get();
  QuotedMessage quote;
  if (kind == MediaKind::image) quote = c->get(quotedMessageProvider, target.chatId)->state();

  core::MessageItem pending = pendingMediaItem(*c, kind, target, instruction, file);
  if (kind == MediaKind::image) {
    pending.parentId = quote.msgId;
    applyQuoteFields(quote, pending.content);
  }
  // Copied out now, because pending is moved into the list below while the id is needed to the
  // end.
  const std::string msgId = pending.msgId;
  files::UploadManager::instance().progressFor(msgId);
  // The quote was copied above, so clearing the chat's own one here loses nothing: the copy still
  // goes with the send or into the failure details.
  if (kind == MediaKind::image && origin != MediaOrigin::pasted) {
    clearQuotedMessage(*c->get(quotedMessageProvider, target.chatId));
  }
  c->get(chat::messageListProvider, target.chatId)->addSentMessage(std::move(pending));

  files::PutResult stored;
  bool uploaded = false;
  try {
    std::string key;
    // Only a picked file gets a random key; picked images and videos take theirs from
    // uploadKeyForFile like pasted and dropped media.
    if (kind == MediaKind::file && origin == MediaOrigin::picked) {
      key = ui::compactUuid();
    } else {
      auto keying = files::uploadKeyForFile(file.path);
      key = co_await std::move(keying);
    }
    auto upload = uploadMedia(kind, file.path, key, msgId);
    stored = co_await std::move(upload);
    // An upload that returns without a key counts as failed, just like one that throws.
    uploaded = !stored.key.empty();
  } catch (const std::exception& e) {
    core::appLog(std::string("media upload failed: ") + e.what());
  }
  // Must come before the failure branch too: after a sign-out neither the toast nor the list
  // change may happen.
  if (core::sessionGeneration != generation) co_return false;
  if (!uploaded) {
    files::UploadManager::instance().endProgress(msgId);
    app::showToast(mediaUploadFailedText(kind));
    markMediaUploadFailed(*c, target, kind, msgId, instruction, file, quote);
    co_return false;
  }

  auto list = c->get(chat::messageListProvider, target.chatId);
  // The replacement has the same msgId, so it takes the pending item's place, now with the stored
  // size. Images and videos show no size here and are left alone.
  if (kind == MediaKind::file && origin != MediaOrigin::picked) {
    list->replaceMessage(LocalFileMessage(*c, msgId, target.chatType, target.chatId, instruction,
                                          file.path, file.name, stored.fsize));
  }

  // With 1000 bytes checked and 1200 stored, a picked file reports 1000 and a pasted or dropped
  // one 1200.
  const std::int64_t sentSize = origin == MediaOrigin::picked ? file.size : stored.fsize;
  proto::MediaInfo media;
  media.set_size(sentSize);
  media.set_filename(file.name);
  media.set_storagelocation(stored.key);
  media.set_etag(stored.hash);
  media.set_extensionstr(lowerExtension(file.name));
  // The MIME type is optional: when it is unknown or its detection throws, the message still goes
  // out without it.
  try {
    auto sniffing = files::detectMimeType(file.path);
    std::optional<std::string> mime = co_await std::move(sniffing);
    if (mime) media.set_mimetype(*mime);
  } catch (const std::exception& e) {
    core::appLog(std::string("media type unknown: ") + e.what());
  }
  if (kind == MediaKind::image) {
    auto measuring = imagePixelSize(file.path);
    // Measured from the local file. If that fails, width and height stay unset and the image is
    // sent all the same.
    if (std::optional<PixelSize> size = co_await std::move(measuring)) {
      media.set_width(size->width);
      media.set_height(size->height);
    }
  }
  // Checked a second time, because reading the type and the pixel size suspended the coroutine
  // again after the first check.
  if (core::sessionGeneration != generation) co_return false;

  MessageSender sender(*c);
  switch (kind) {
    case MediaKind::image: {
      // A pasted image goes with the quote as it is now: the chat kept it meanwhile.
      QuotedMessage sentQuote = origin == MediaOrigin::pasted
                                    ? c->get(quotedMessageProvider, target.chatId)->state()
                                    : quote;
      // Passing the pending item's msgId makes the sent message the same one the list already
      // shows.
      sender.sendImageMessage(stored.key, target.chatType, target.chatId, instruction, file.path,
                              msgId, std::move(media), std::move(sentQuote));
      break;
    }
    case MediaKind::file:
      sender.sendFileMessage(stored.key, file.name, sentSize, target.chatType, target.chatId,
                             instruction, msgId, std::move(media));
      break;
    case MediaKind::video:
      // The video call takes no name or size of its own; both travel only in the MediaInfo.
      sender.sendVideoMessage(target.chatType, target.chatId, instruction, stored.key, msgId,
                              std::move(media));
      break;
  }
  moveChatToTop(*c, target.chatId);
  // Records the stored address under the msgId for images and files; videos get no entry.
  if (kind != MediaKind::video) list->uploadedMediaUrls()[msgId] = core::imageUrlForKey(stored.key);
  co_return true;
}

// The named actions are plain functions, not coroutines: they move their arguments into the task
// of sendLocalMedia and return it, so nothing refers to their own parameters afterwards.
core::Task<void> sendPickedImage(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::image, MediaOrigin::picked, std::move(target),
                        std::move(file));
}
core::Task<void> sendPastedImage(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::image, MediaOrigin::pasted, std::move(target),
                        std::move(file));
}
core::Task<void> sendPickedFile(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::file, MediaOrigin::picked, std::move(target),
                        std::move(file));
}
core::Task<void> sendPastedFile(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::file, MediaOrigin::pasted, std::move(target),
                        std::move(file));
}
core::Task<void> sendPickedVideo(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::video, MediaOrigin::picked, std::move(target),
                        std::move(file));
}
core::Task<void> sendPastedVideo(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::video, MediaOrigin::pasted, std::move(target),
                        std::move(file));
}
core::Task<void> sendDroppedImage(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::image, MediaOrigin::dropped, std::move(target),
                        std::move(file));
}
core::Task<void> sendDroppedFile(core::Container& c, MediaTarget target, MediaFile file) {
  return sendLocalMedia(c, MediaKind::file, MediaOrigin::dropped, std::move(target),
                        std::move(file));
}
// Calls uploadAndSendMedia directly, because sendLocalMedia would discard the result that tells
// the drop whether to go on.
core::Task<bool> sendDroppedVideo(core::Container& c, MediaTarget target, MediaFile file) {
  return uploadAndSendMedia(c, MediaKind::video, MediaOrigin::dropped, std::move(target),
                            std::move(file));
}

}  // namespace composer
