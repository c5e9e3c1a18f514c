// The three list calls of the message view, Protocol Buffers POSTs on the chat API with this
// device's Device-Id header. A transport or decode failure is raised to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace proto {
class MsgListBySeqResponse;
class MsgListResponse;
}  // namespace proto

namespace chat {

// The page at `sequence` (0: the newest), as the server sizes it.
core::Task<proto::MsgListBySeqResponse> listMessagesBySeq(proto::ChatType chatType,
                                                          std::string chatId,
                                                          std::int64_t sequence);
// The page before `previousMsgId`.
core::Task<proto::MsgListResponse> listOlderMessages(proto::ChatType chatType, std::string chatId,
                                                     std::string previousMsgId);
// The window from `sequence` (or from `msgId` with sequence -1) with `afterSize` after it.
core::Task<proto::MsgListBySeqResponse> listMessagesAround(proto::ChatType chatType,
                                                           std::string chatId,
                                                           std::int64_t sequence, int afterSize,
                                                           std::string msgId);

}  // namespace chat
