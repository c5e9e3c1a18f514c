/*
 * Holds the rules for the menus of media messages, free of widgets and requests: which types have
 * such a menu in each list, which entries they show and which address or id a sticker request
 * uses. mediaMenuTypes says which types get registered, and mediaMenuEntries then builds the
 * entries for one message when its menu needs them. Files and stickers use the same builder in
 * both lists, so a change to one shows in both.
 */
#include "features/chat/message_menu_media_entries.h"

#include <charconv>

#include "features/chat/message_menu_entries.h"
#include "features/chat/message_menu_slots.h"

namespace chat {

namespace {

bool mediaMenuOwn(const core::MessageItem& message) { return message.position == "right"; }
bool mediaMenuWeb(const std::string& url) { return url.rfind("http", 0) == 0; }

// downloadRecord may be null, so it is tested first; a record with an empty path counts as not
// downloaded.
bool knowsDownloadPath(const core::MessageItem& message) {
  return message.downloadRecord && !message.downloadRecord->downloadPath.empty();
}

// 撤回 by the recall rule, then 删除: the tail of most of these menus.
void addRecallAndDelete(std::vector<std::string>& entries, const core::MessageItem& message,
                        proto::ChatType chatType, int myLevel) {
  if (mayRecall(message, chatType, myLevel)) entries.push_back(kMenuRecall);
  entries.push_back(kMenuDelete);
}

std::vector<std::string> fileMenuEntries(const core::MessageItem& message, proto::ChatType chatType,
                                         int myLevel) {
  std::vector<std::string> entries;
  // A file whose address is not on the web yet can't be quoted, as a path of this device means
  // nothing to the other side. Its menu then starts with 转发.
  if (mediaMenuWeb(message.content.fileurl())) entries.push_back(kMenuQuote);
  entries.insert(entries.end(), {kMenuForward, kMenuMultiSelect});
  if (knowsDownloadPath(message)) entries.push_back(kMenuOpenInFolder);
  addRecallAndDelete(entries, message, chatType, myLevel);
  return entries;
}

std::vector<std::string> stickerMenuEntries(const core::MessageItem& message,
                                            proto::ChatType chatType, int myLevel) {
  std::vector<std::string> entries = {kMenuAddSticker, kMenuQuote, kMenuForward, kMenuMultiSelect};
  addRecallAndDelete(entries, message, chatType, myLevel);
  return entries;
}

}  // namespace

// A type added here also needs a case in mediaMenuEntries, or its menu comes out empty.
std::vector<proto::ContentType> mediaMenuTypes(MenuList list) {
  if (list == MenuList::shareList)
    return {proto::CONTENT_TYPE_FILE, proto::CONTENT_TYPE_EXPRESSION};
  return {proto::CONTENT_TYPE_IMAGE,      proto::CONTENT_TYPE_EXPRESSION, proto::CONTENT_TYPE_FILE,
          proto::CONTENT_TYPE_VIDEO,      proto::CONTENT_TYPE_AUDIO,      proto::CONTENT_TYPE_FORM,
          proto::CONTENT_TYPE_LIVE_VIDEO, proto::CONTENT_TYPE_LIVE_AUDIO};
}

std::vector<std::string> mediaMenuEntries(const core::MessageItem& message,
                                          proto::ChatType chatType, int myLevel, MenuList list) {
  const bool own = mediaMenuOwn(message);
  const bool moderator = isGroupModerator(chatType, myLevel);
  std::vector<std::string> entries;
  // The share list knows only files and stickers, so it is settled before the switch; any other
  // type gets no entries.
  if (list == MenuList::shareList) {
    if (message.contentType == proto::CONTENT_TYPE_FILE) {
      return fileMenuEntries(message, chatType, myLevel);
    }
    if (message.contentType == proto::CONTENT_TYPE_EXPRESSION) {
      return stickerMenuEntries(message, chatType, myLevel);
    }
    return entries;
  }
  switch (message.contentType) {
    case proto::CONTENT_TYPE_IMAGE:
      entries = {kMenuCopy,  kMenuSaveImage, kMenuAddSticker,
                 kMenuQuote, kMenuForward,   kMenuMultiSelect};
      addRecallAndDelete(entries, message, chatType, myLevel);
      break;
    case proto::CONTENT_TYPE_EXPRESSION:
      return stickerMenuEntries(message, chatType, myLevel);
    case proto::CONTENT_TYPE_FILE:
      return fileMenuEntries(message, chatType, myLevel);
    case proto::CONTENT_TYPE_VIDEO:
      // Same rule as for files: 引用 leads the menu only when the video has a web address.
      if (mediaMenuWeb(message.content.videourl())) entries.push_back(kMenuQuote);
      entries.insert(entries.end(), {kMenuForward, kMenuMultiSelect, kMenuDownloadVideo});
      addRecallAndDelete(entries, message, chatType, myLevel);
      break;
    case proto::CONTENT_TYPE_AUDIO:
      entries = {kMenuQuote, kMenuMultiSelect};
      addRecallAndDelete(entries, message, chatType, myLevel);
      break;
    case proto::CONTENT_TYPE_FORM:
      // The user's own form lists 复制全部 first and may always be recalled.
      entries = own ? std::vector<std::string>{kMenuCopyAll, kMenuCopy}
                    : std::vector<std::string>{kMenuCopy, kMenuCopyAll};
      entries.insert(entries.end(), {kMenuQuote, kMenuForward, kMenuMultiSelect});
      if (own || moderator) entries.push_back(kMenuRecall);
      entries.push_back(kMenuDelete);
      break;
    case proto::CONTENT_TYPE_LIVE_VIDEO:
      // Call records are recalled by moderators only, also the user's own.
      if (own) entries.push_back(kMenuDelete);
      if (moderator) entries.push_back(kMenuRecall);
      if (!own) entries.push_back(kMenuDelete);
      break;
    case proto::CONTENT_TYPE_LIVE_AUDIO:
      // Unlike the video record, 撤回 comes first here and 删除 is for the user's own record only.
      // Another person's record gives a user who is not a moderator an empty list.
      if (moderator) entries.push_back(kMenuRecall);
      if (own) entries.push_back(kMenuDelete);
      break;
    default:
      break;
  }
  return entries;
}

// Chooses how a received sticker is added. "42" gives addById with 42; "" or "0" with sticker id 5
// gives create, and with sticker id 0 gives none.
StickerAddition stickerAdditionOf(const std::string& expressionId, std::int64_t stickerId) {
  if (expressionId.empty() || expressionId == "0") {
    if (stickerId != 0) return {StickerAddition::Kind::create, 0};
    return {};
  }
  std::int64_t id = 0;
  const char* end = expressionId.data() + expressionId.size();
  auto [ptr, ec] = std::from_chars(expressionId.data(), end, id);
  // The whole string must be a number that fits 64 bits: "42x" stops before the end, and a number
  // too large sets an error. Both give none instead of a wrong id.
  if (ec != std::errc() || ptr != end) return {};
  return {StickerAddition::Kind::addById, id};
}

// A web address wins even when an upload is recorded. A path needs `uploaded`; null gives "",
// which the caller takes as not uploaded yet.
std::string sendableImageAddress(const std::string& imageUrl, const std::string* uploaded) {
  if (mediaMenuWeb(imageUrl)) return imageUrl;
  return uploaded ? *uploaded : std::string();
}

}  // namespace chat
