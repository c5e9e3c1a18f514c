// The one network operation that posts a message: v1/msg/send-message.
//
//   proto::MsgSendResponse r = co_await composer::sendMessage(container, msgId, chatType,
//       chatId, instructionId, proto::CONTENT_TYPE_TEXT, content, parentId, {});
//
// The chat's chosen LLM parameter set and its bot-menu states are read when the call is
// made and added to the content. The device id goes into the Protocol Buffers client's
// common headers as Device-Id. The task never fails: a transport error, an HTTP error or
// an answer that does not decode gives a response whose header has CS_NETWORK_ERROR and
// kSendNetworkError. The call starters send their call messages through it as well.
// Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/message_call.pb.h"

namespace core {
class Container;
}

namespace composer {

inline constexpr char kSendMessagePath[] = "v1/msg/send-message";
inline constexpr char kDeviceIdHeader[] = "Device-Id";

// What a chat adds to every message it sends: the selected parameter set's `params` as a
// JSON array with the set's botId in every object (none when nothing is selected), and the
// menu states (none when the chat has no menus, "{}" when none has a status).
struct ChatSendExtras {
  std::optional<std::string> llmParams;
  std::optional<std::string> menu;
};

ChatSendExtras chatSendExtras(core::Container& container, const std::string& chatId);
void applySendExtras(const ChatSendExtras& extras, proto::Content& content);

// The answer a failed request stands for.
proto::MsgSendResponse networkErrorResponse();

// Posts the message with `extras` already in its content.
core::Task<proto::MsgSendResponse> postSendRequest(std::string msgId, proto::ChatType chatType,
                                                   std::string chatId, std::int64_t instructionId,
                                                   proto::ContentType contentType,
                                                   proto::Content content, std::string parentId,
                                                   proto::MediaInfo mediaInfo);

// chatSendExtras now, then postSendRequest.
core::Task<proto::MsgSendResponse> sendMessage(core::Container& container, std::string msgId,
                                               proto::ChatType chatType, std::string chatId,
                                               std::int64_t instructionId,
                                               proto::ContentType contentType,
                                               proto::Content content, std::string parentId,
                                               proto::MediaInfo mediaInfo);

}  // namespace composer
