// The pending items that stand for an image, a video or a file while it uploads: the
// user's own message, no send status, sendTime in seconds, the local path as its address.
// The send paths enter them with addSentMessage, which marks them as made on this device
// (only such items may name a local file). Main loop only.
#pragma once

#include <cstdint>
#include <string>

#include "core/models/message_item.h"
#include "core/proto/bot.pb.h"
#include "core/proto/enums.pb.h"

namespace core {
class Container;
}

namespace composer {

// Each takes a new msgId; the chat type only decides whether the group's tag groups apply.
core::MessageItem LocalImageMessage(core::Container& container, proto::ChatType chatType,
                                    const std::string& chatId,
                                    const proto::Instruction& instruction, const std::string& path);
core::MessageItem LocalVideoMessage(core::Container& container, proto::ChatType chatType,
                                    const std::string& chatId,
                                    const proto::Instruction& instruction, const std::string& path);
core::MessageItem LocalFileMessage(core::Container& container, proto::ChatType chatType,
                                   const std::string& chatId, const proto::Instruction& instruction,
                                   const std::string& path, const std::string& fileName,
                                   std::int64_t fileSize);
// The same file item again under its msgId (after the upload, with the stored size).
core::MessageItem LocalFileMessage(core::Container& container, const std::string& msgId,
                                   proto::ChatType chatType, const std::string& chatId,
                                   const proto::Instruction& instruction, const std::string& path,
                                   const std::string& fileName, std::int64_t fileSize);

}  // namespace composer
