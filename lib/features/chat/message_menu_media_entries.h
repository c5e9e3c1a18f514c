// The menus of image, sticker, file, video, voice, form and call-record messages without
// widgets: which entries each offers in the chat's list and in the share picture's list,
// and which address 引用 and 添加到表情 take.
//
//   auto titles = chat::mediaMenuEntries(message, chatType, myLevel, chat::MenuList::main);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"

namespace chat {

inline constexpr char kMenuSaveImage[] = "保存图片";
inline constexpr char kMenuAddSticker[] = "添加到表情";
inline constexpr char kMenuOpenInFolder[] = "在文件夹中打开";
inline constexpr char kMenuDownloadVideo[] = "下载视频";

enum class MenuList {
  main,       // the chat's message list
  shareList,  // the list inside the share picture (files and stickers only)
};

// The content types whose menus are given here, for each list.
std::vector<proto::ContentType> mediaMenuTypes(MenuList list);

// The entries in menu order; none for a type that list has no menu of here.
std::vector<std::string> mediaMenuEntries(const core::MessageItem& message,
                                          proto::ChatType chatType, int myLevel, MenuList list);

// What 添加到表情 asks of the service for a sticker: nothing, creating one from its picture,
// or adding an existing one by id.
struct StickerAddition {
  enum class Kind { none, create, addById } kind = Kind::none;
  std::int64_t id = 0;
  bool operator==(const StickerAddition&) const = default;
};
// `expressionId` empty or "0": a pack sticker (stickerId not 0) is created from its
// picture, any other adds nothing. Otherwise the id, when it is a whole number.
StickerAddition stickerAdditionOf(const std::string& expressionId, std::int64_t stickerId);

// The picture address that 引用 and 添加到表情 send for an image: a web address as it is,
// else (this device's own picture, still a path) the address its upload recorded, else "".
std::string sendableImageAddress(const std::string& imageUrl, const std::string* uploaded);

}  // namespace chat
