// The message view's calls on the chat API. The list, recall and edit calls are Protocol
// Buffers POSTs with this device's Device-Id header (a default header of the Protocol
// Buffers client); the delete and edit-record calls are JSON. Each says how it fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/common.pb.h"
#include "core/proto/enums.pb.h"

namespace proto {
class Content;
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

// What a failed edit answers with, in its header's message.
inline constexpr char kEditNetworkFailure[] = "由于网络错误发送失败，请稍后重试！";

// v1/msg/recall-msg: the answer; a transport or decode failure is raised.
core::Task<proto::common::ThinResponse> recallMsg(std::string chatId, std::string msgId,
                                                  proto::ChatType chatType);
// v1/msg/recall-msg-batch: the answer; a transport or decode failure is raised.
core::Task<proto::common::ThinResponse> recallMsgBatch(std::string chatId,
                                                       std::vector<std::string> msgIds,
                                                       proto::ChatType chatType);
// v1/msg/edit-message: the answer; any failure gives a header of code CS_NETWORK_ERROR and
// the message kEditNetworkFailure.
core::Task<proto::common::ThinResponse> editMsg(std::string msgId, proto::ChatType chatType,
                                                std::string chatId, proto::ContentType contentType,
                                                proto::Content content);
// v1/msg/delete {chatId, msgId, chatType}: the body; a failure is logged and gives "".
core::Task<std::string> deleteMsg(std::string chatId, std::string msgId, proto::ChatType chatType);
// v1/msg/list-message-edit-record {msgId, size: 10, page}: the body; a failure is raised.
core::Task<std::string> listEditRecords(std::string msgId, int page);

}  // namespace chat
