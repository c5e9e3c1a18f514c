// What the entries of image, sticker, file, video, voice, form and call-record menus do, in
// the chat's list and in the share picture's list, and the share list's taps on files and
// stickers. Main loop only.
//
// A message names a file of this device only when this device made it (the send record of
// the chat's list): for any other message a non-web address copies, saves and opens nothing.
//
//   chat::runMediaMenuEntry(context, chat::kMenuSaveImage, chat::MenuList::main);
#pragma once

#include <functional>
#include <string>

#include "core/async/task.h"
#include "features/chat/message_menu_media_entries.h"
#include "features/chat/message_menu_slots.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace chat {

inline constexpr char kImageCopied[] = "图片已复制";
inline constexpr char kLocalFileMissing[] = "本地文件不存在";

// The downloads these menus start, from the files feature (filled at its start-up; empty:
// the entry does nothing).
struct MediaMenuSlots {
  // 下载视频: the video into the download folder (a path: opened with the desktop's
  // application; the menu passes only paths of this device's own items).
  std::function<core::Task<void>(core::Container& container, std::string url, std::string fileName,
                                 std::string msgId)>
      downloadVideo;
  // 保存图片: a web picture, or with `localFile` a file of this device, into the download
  // folder, with its toasts.
  std::function<core::Task<bool>(std::string source, bool localFile)> saveImage;
  // The share list's tap on a file: downloads it (or opens the downloaded copy).
  std::function<void(core::Container& container, Gtk::Widget& context, const std::string& chatId,
                     const core::MessageItem& message)>
      downloadChatFile;
};
MediaMenuSlots& mediaMenuSlots();

// POST v1/expression/create {url}; the body, "" after a logged failure.
core::Task<std::string> createExpression(std::string url);

// The entry `title` of the message's menu in `list`; unknown titles do nothing.
void runMediaMenuEntry(const MessageMenuContext& context, const std::string& title, MenuList list);

// 复制 of an image: its bytes (a web picture through the image cache, this device's own file
// from its path) as PNG on the clipboard under the picture's name, then "图片已复制" (1 s).
// True once on the clipboard.
core::Task<bool> copyMessageImage(core::Container& container, std::string chatId,
                                  core::MessageItem message);

// The share list's tap: a file downloads, a pack sticker opens its pack; others nothing.
void onShareListTap(const MessageMenuContext& context);

// Start-up: the menus of these types in both lists and the share list's taps.
void installMediaMessageMenus();

}  // namespace chat
