/*
 * Builds the list items that stand for media still uploading. Each builder puts the local path
 * into the content field of its kind and hands it to one shared helper, which gets the item from
 * buildLocalEcho and then sets the nickname. The items are only returned: entering them in a list
 * and starting the upload is left to the caller.
 */
#include "features/composer/local_media_message.h"

#include <utility>

#include "core/session/session.h"
#include "features/composer/send_local_echo.h"
#include "ui/format/ids.h"

namespace composer {
namespace {

// The type and the content must name the same kind, since they arrive separately and are not
// compared here.
core::MessageItem localMediaItem(core::Container& container, std::string msgId,
                                 proto::ContentType type, proto::Content content,
                                 proto::ChatType chatType, const std::string& chatId,
                                 const proto::Instruction& instruction) {
  core::MessageItem item = buildLocalEcho(container, std::move(msgId), type, std::move(content),
                                          chatType, chatId, instruction, "");
  // A pending upload shows the user's own nickname, not the one in the group.
  item.nickname = core::currentUser.nickname();
  return item;
}

}  // namespace

core::MessageItem LocalImageMessage(core::Container& container, proto::ChatType chatType,
                                    const std::string& chatId,
                                    const proto::Instruction& instruction,
                                    const std::string& path) {
  proto::Content content;
  content.set_imageurl(path);
  return localMediaItem(container, ui::compactUuid(), proto::CONTENT_TYPE_IMAGE, std::move(content),
                        chatType, chatId, instruction);
}

core::MessageItem LocalVideoMessage(core::Container& container, proto::ChatType chatType,
                                    const std::string& chatId,
                                    const proto::Instruction& instruction,
                                    const std::string& path) {
  proto::Content content;
  content.set_videourl(path);
  return localMediaItem(container, ui::compactUuid(), proto::CONTENT_TYPE_VIDEO, std::move(content),
                        chatType, chatId, instruction);
}

core::MessageItem LocalFileMessage(core::Container& container, proto::ChatType chatType,
                                   const std::string& chatId, const proto::Instruction& instruction,
                                   const std::string& path, const std::string& fileName,
                                   std::int64_t fileSize) {
  // Makes the id and leaves the rest to the overload below, so that the first item and its later
  // replacement are built the same way.
  return LocalFileMessage(container, ui::compactUuid(), chatType, chatId, instruction, path,
                          fileName, fileSize);
}

// Keeps the caller's msgId, because uploadAndSendMedia swaps the pending item for this one through
// replaceMessage. The item is built anew: a file checked at 1000 bytes and stored as 1200 comes
// back with a filesize of 1200.
core::MessageItem LocalFileMessage(core::Container& container, const std::string& msgId,
                                   proto::ChatType chatType, const std::string& chatId,
                                   const proto::Instruction& instruction, const std::string& path,
                                   const std::string& fileName, std::int64_t fileSize) {
  proto::Content content;
  content.set_fileurl(path);
  content.set_filename(fileName);
  content.set_filesize(fileSize);
  return localMediaItem(container, msgId, proto::CONTENT_TYPE_FILE, std::move(content), chatType,
                        chatId, instruction);
}

}  // namespace composer
