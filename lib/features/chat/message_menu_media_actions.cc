/*
 * Performs the actions of the media types' menus and of taps in the share list.
 * installMediaMessageMenus registers the handlers in messageMenuSlots(); a chosen entry then
 * arrives in runMediaMenuEntry, which runs the type's own actions and passes the rest to
 * runSharedMenuEntry. Before copying, saving or opening, mediaSourceOf decides from the address
 * and the chat's send record whether it is a web address, a file of this device or nothing. File
 * reading and picture conversion run on a worker, while saving and downloading go through
 * mediaMenuSlots(), whose empty slots make an entry do nothing.
 */
#include "features/chat/message_menu_media_actions.h"

#include <glib.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/toast/toast.h"
#include "core/api/quiet_post.h"
#include "core/async/worker.h"
#include "core/imagecache/image_cache.h"
#include "core/imagecache/media_http.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/chat/message_media.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/picture_png.h"
#include "features/chat/sticker_message_dialog.h"
#include "features/chat/views/local_picture.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/row_slots.h"
#include "features/files/download_names.h"
#include "ui/platform/clipboard.h"

namespace chat {

namespace {

constexpr char kCreateExpressionPath[] = "v1/expression/create";
constexpr auto kImageCopiedDuration = std::chrono::seconds(1);
constexpr char kCopiedImageFallbackName[] = "image.png";

// Whether the open chat's list holds the message as this device made it.
// The picture a recall or delete forgets from the caches: only a web one is cached.
std::string cachedPictureOf(const core::MessageItem& message) {
  const std::string& url = message.content.imageurl();
  // A path of this device gives "", which tells the recall and delete code that there is no
  // picture to forget.
  return core::isWebAddress(url) ? url : std::string();
}

// Uses the container and the chat unchecked; runMediaMenuEntry has tested both before any caller
// gets here.
bool madeHere(const MessageMenuContext& context) {
  return context.container->get(messageListProvider, context.chat->chatId)
      ->sentFromThisDevice(context.message.msgId);
}

// The pointer leads into the list's own map, so use it at once and don't keep it across a wait or
// a change to the list. Null means that no upload is recorded for the message.
const std::string* uploadedAddressOf(const MessageMenuContext& context) {
  auto& uploaded =
      context.container->get(messageListProvider, context.chat->chatId)->uploadedMediaUrls();
  auto it = uploaded.find(context.message.msgId);
  return it == uploaded.end() ? nullptr : &it->second;
}

// The file at an absolute path, at most kMaxLocalPictureBytes, read on a worker; none when
// it is missing or no regular file.
core::Task<std::optional<std::string>> readOwnPicture(std::string path) {
  // The job runs on another thread, so it captures its own copy of the path and shares nothing
  // with the main loop.
  auto job = [path]() -> std::optional<std::string> {
    struct stat st {};
    // Directories, pipes and devices are refused before opening, since reading a pipe could block
    // the worker. The size is tested before anything is loaded; a file of exactly
    // kMaxLocalPictureBytes still passes.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxLocalPictureBytes) {
      return std::nullopt;
    }
    gchar* data = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &data, &size, nullptr)) return std::nullopt;
    // Built with the explicit size because picture data holds zero bytes, at which a plain C
    // string would stop.
    std::string bytes(data, size);
    // GLib allocated the buffer, so it goes back through g_free once the bytes are copied.
    g_free(data);
    return bytes;
  };
  co_return co_await core::runOnWorker(std::move(job));
}

// The clipboard's name of the picture: its own name (else its address's), safe, as PNG.
std::string copiedImageName(const core::MessageItem& message) {
  std::string name = message.content.imagename();
  if (name.empty()) name = files::fileNameOfAddress(message.content.imageurl());
  name = files::safeDownloadName(name, kCopiedImageFallbackName);
  // The extension is added last: the clipboard gets PNG bytes whatever format the picture came in.
  return files::splitFileName(name).first + ".png";
}

// Takes the address by value, since the task runs detached and may outlive the menu context it
// came from. A failed request yields "", which is handed to showExpressionAnswer like any other
// answer.
core::Task<void> createExpressionWithToast(std::string url) {
  auto request = createExpression(std::move(url));
  const std::string answer = co_await std::move(request);
  showExpressionAnswer(answer);
}

core::Task<void> addExpressionWithToast(std::int64_t id) {
  auto request = addExpression(id);
  const std::string answer = co_await std::move(request);
  showExpressionAnswer(answer);
}

void addImageToStickers(const MessageMenuContext& context) {
  // A web address is used as it is, a path is replaced by the address its upload recorded. With
  // neither, the entry logs and sends nothing, because the service can't read a file of this
  // device.
  const std::string address =
      sendableImageAddress(context.message.content.imageurl(), uploadedAddressOf(context));
  if (address.empty()) {
    core::appLog("添加到表情: 图片尚未上传 " + context.message.msgId);
    return;
  }
  createExpressionWithToast(address).detach();
}

void addStickerToStickers(const MessageMenuContext& context) {
  const proto::Content& c = context.message.content;
  const StickerAddition addition = stickerAdditionOf(c.expressionid(), c.stickerid());
  switch (addition.kind) {
    case StickerAddition::Kind::none:
      break;
    case StickerAddition::Kind::create:
      // The service receives only this address, so a sticker whose picture has no web address is
      // left alone without a message.
      if (core::isWebAddress(c.imageurl())) createExpressionWithToast(c.imageurl()).detach();
      break;
    case StickerAddition::Kind::addById:
      addExpressionWithToast(addition.id).detach();
      break;
  }
}

void saveImageFromMenu(const MessageMenuContext& context) {
  const std::string& url = context.message.content.imageurl();
  // The send record, not the look of the address, decides whether a path may be read: a received
  // message with "/tmp/a.png" gives none and ends here.
  const MediaSource source = mediaSourceOf(url, madeHere(context));
  auto& save = mediaMenuSlots().saveImage;
  if (source == MediaSource::none || !save) return;
  // The flag tells the slot how to read `url`, which may be a web address or an absolute path.
  save(url, source == MediaSource::localFile).detach();
}

void downloadVideoFromMenu(const MessageMenuContext& context) {
  const std::string& url = context.message.content.videourl();
  auto& download = mediaMenuSlots().downloadVideo;
  if (!download) return;
  switch (mediaSourceOf(url, madeHere(context))) {
    case MediaSource::web:
      // A web video gets its file name from the address; the local case below passes "" because
      // nothing new is written.
      download(*context.container, url, files::fileNameOfAddress(url), context.message.msgId)
          .detach();
      break;
    case MediaSource::localFile:
      // This device's own video: opened where it is.
      download(*context.container, url, "", context.message.msgId).detach();
      break;
    case MediaSource::none:
      break;
  }
}

// The bubble copies its selection (or its whole text) and says nothing itself.
void copyFormFromMenu(const MessageMenuContext& context) {
  if (context.copySelection) {
    context.copySelection();
    // Shown here because the bubble's copy reports nothing; the other branch leaves the toast to
    // copyWithToast.
    app::showToast(kCopiedToast);
  } else {
    copyWithToast(context.message.content.formjson()).detach();
  }
}

}  // namespace

MediaMenuSlots& mediaMenuSlots() {
  static MediaMenuSlots slots;
  return slots;
}

core::Task<std::string> createExpression(std::string url) {
  nlohmann::ordered_json body;
  body["url"] = std::move(url);
  // The body is a single-field object, {"url": ...}.
  auto request = core::postJsonOrEmpty(kCreateExpressionPath, std::move(body));
  co_return co_await std::move(request);
}

core::Task<bool> copyMessageImage(core::Container& container, std::string chatId,
                                  core::MessageItem message) {
  // The task outlives the menu, so chatId and message are its own copies, and the container
  // reference is used only on the next line, before the first wait. Keep it that way when adding
  // steps.
  const std::string url = message.content.imageurl();
  const bool own = container.get(messageListProvider, chatId)->sentFromThisDevice(message.msgId);
  std::optional<std::string> bytes;
  switch (mediaSourceOf(url, own)) {
    case MediaSource::none:
      co_return false;
    case MediaSource::localFile: {
      // Tested apart from the read so that a missing file is logged as such; readOwnPicture gives
      // the same empty result for every failure.
      if (!g_file_test(url.c_str(), G_FILE_TEST_EXISTS)) {
        core::appLog(std::string("复制图片: ") + kLocalFileMissing + " " + url);
        co_return false;
      }
      auto read = readOwnPicture(url);
      bytes = co_await std::move(read);
      break;
    }
    case MediaSource::web: {
      // A failed download arrives as an exception out of co_await. It is turned into false here,
      // as the menu starts this task detached and nobody waits for it.
      try {
        core::FileRequest request{url};
        auto fetch = core::imageCacheManager()->getFile(std::move(request));
        const core::CachedFile file = co_await std::move(fetch);
        // The cached file passes the same checks as a local one, so the size limit holds for web
        // pictures too.
        auto read = readOwnPicture(file.path);
        bytes = co_await std::move(read);
      } catch (const std::exception& e) {
        core::appLog(std::string("复制图片: 下载失败 ") + e.what());
        co_return false;
      }
      break;
    }
  }
  // The file was missing, too large, not a regular file or unreadable.
  if (!bytes) co_return false;
  // The bytes are moved into the job, so `bytes` must not be read after this line. Decoding and
  // encoding stay off the main loop.
  auto convert = core::runOnWorker([picture = std::move(*bytes)] { return pngOfPicture(picture); });
  std::string png = co_await std::move(convert);
  // An empty result means the bytes couldn't be read as a picture; returning here leaves the
  // clipboard untouched.
  if (png.empty()) {
    core::appLog("复制图片: 不是图片 " + url);
    co_return false;
  }
  auto copy = ui::copyPngImage(std::move(png), copiedImageName(message));
  const bool copied = co_await std::move(copy);
  if (copied) app::showToast(kImageCopied, kImageCopiedDuration);
  co_return copied;
}

// The same handler serves both lists; `list` only removes the two entries below. Titles a case
// doesn't know go to runSharedMenuEntry, whose false for an unknown title is ignored.
void runMediaMenuEntry(const MessageMenuContext& context, const std::string& title, MenuList list) {
  if (!context.container || !context.anchor || !context.chat) return;
  const core::MessageItem& m = context.message;
  const bool shareList = list == MenuList::shareList;
  // The share list offers these but gives them no action.
  if (shareList && (title == kMenuMultiSelect || title == kMenuOpenInFolder)) return;
  switch (m.contentType) {
    case proto::CONTENT_TYPE_IMAGE:
      if (title == kMenuCopy) {
        copyMessageImage(*context.container, context.chat->chatId, m).detach();
      } else if (title == kMenuSaveImage) {
        saveImageFromMenu(context);
      } else if (title == kMenuAddSticker) {
        addImageToStickers(context);
      } else {
        // The picture's address goes along so that a recall or delete can also drop it from the
        // cache.
        runSharedMenuEntry(context, title, cachedPictureOf(m));
      }
      return;
    case proto::CONTENT_TYPE_EXPRESSION:
      if (title == kMenuAddSticker) {
        addStickerToStickers(context);
      } else {
        runSharedMenuEntry(context, title, cachedPictureOf(m));
      }
      return;
    case proto::CONTENT_TYPE_FILE:
      // 在文件夹中打开 is offered without an action.
      if (title != kMenuOpenInFolder) runSharedMenuEntry(context, title);
      return;
    case proto::CONTENT_TYPE_VIDEO:
      if (title == kMenuDownloadVideo) {
        downloadVideoFromMenu(context);
      } else {
        runSharedMenuEntry(context, title);
      }
      return;
    case proto::CONTENT_TYPE_FORM:
      if (title == kMenuCopy) {
        copyFormFromMenu(context);
      } else {
        runSharedMenuEntry(context, title);
      }
      return;
    default:
      // Voice messages and both kinds of call record end here, as they have only shared entries.
      runSharedMenuEntry(context, title);
      return;
  }
}

void onShareListTap(const MessageMenuContext& context) {
  if (!context.container || !context.anchor || !context.chat) return;
  const core::MessageItem& m = context.message;
  if (m.contentType == proto::CONTENT_TYPE_FILE) {
    if (auto& download = mediaMenuSlots().downloadChatFile) {
      download(*context.container, *context.anchor, context.chat->chatId, m);
    }
  } else if (m.contentType == proto::CONTENT_TYPE_EXPRESSION && m.content.stickerid() != 0) {
    // Reached only with a sticker id other than 0: a sticker without one belongs to no pack that
    // could be opened.
    if (auto& open = rowSlots().openStickerPack) {
      open(*context.anchor, "", m.content.stickerpackid());
    }
  }
}

// Needs to run before a menu of these types opens, since runMenuEntry ignores types without a
// registered handler. Running it again only replaces the same entries.
void installMediaMessageMenus() {
  auto& slots = messageMenuSlots();
  for (const MenuList list : {MenuList::main, MenuList::shareList}) {
    auto& tables = list == MenuList::main ? slots.menusByType : slots.shareListMenusByType;
    for (const proto::ContentType type : mediaMenuTypes(list)) {
      TypeMessageMenu menu;
      // `list` is captured by value because the loop variable is gone when a menu calls this
      // later.
      menu.entries = [list](const core::MessageItem& message, proto::ChatType chatType,
                            int myLevel) {
        return mediaMenuEntries(message, chatType, myLevel, list);
      };
      menu.onSelected = [list](const MessageMenuContext& context, const std::string& title) {
        runMediaMenuEntry(context, title, list);
      };
      tables[type] = std::move(menu);
    }
  }
  slots.shareListTaps[proto::CONTENT_TYPE_FILE] = &onShareListTap;
  slots.shareListTaps[proto::CONTENT_TYPE_EXPRESSION] = &onShareListTap;
}

}  // namespace chat
