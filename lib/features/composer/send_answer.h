// The common end of every send: waits for the service's answer and marks the chat's item
// with that msgId sent or failed. Main loop only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message_call.pb.h"

namespace core {
class Container;
}

namespace composer {

struct PendingSend {
  std::string msgId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::string chatId;
  // Kept on the item when the send fails.
  core::SendFailInfo failInfo;
  // What a success adds to the item besides its status and sequence (may be empty).
  std::function<void(core::MessageItem&)> onSuccess;
  // A video's full address: on success the item shows it and, once the object store
  // answered, its duration.
  std::optional<std::string> videoAddress;
};

// A send of `msgId` to the chat, its failure record already naming the chat.
PendingSend pendingSend(const std::string& msgId, proto::ChatType chatType,
                        const std::string& chatId);

// The text a failed answer shows: the service's message, or kSendNetworkError when it
// has none (an empty toast says nothing).
std::string failureText(const proto::MsgSendResponse& response);

// Applies the answer to the item (nothing when the item is gone).
core::Task<void> handleSendResponse(core::Container& container, PendingSend pending,
                                    proto::MsgSendResponse response);

// Awaits `call` and handles its answer, not waited for. An answer that arrives after the
// session changed is dropped: the lists it would touch belong to the earlier sign-in.
void finishSend(core::Container& container, PendingSend pending,
                core::Task<proto::MsgSendResponse> call);

}  // namespace composer
