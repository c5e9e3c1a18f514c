// The requests of one-to-one calls and the call message that starts one.
//
//   CallMessageResult sent = co_await sendVideoCallMessage(container, proto::CT_P2P, friendId,
//                                                          {friendId}, offer.dump());
//   if (sent.msgId.empty()) ...;   // refused or failed: the toast was shown
//
// The v1/live/* requests are JSON POSTs; a failure is logged and gives "". Main loop only.
#pragma once

#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace core {
class Container;
}

namespace calls {

inline constexpr char kLiveCancelPath[] = "v1/live/cancel";
inline constexpr char kLiveRefusePath[] = "v1/live/refuse";
inline constexpr char kLiveHangUpPath[] = "v1/live/hang_up";
inline constexpr char kLiveFailedPath[] = "v1/live/failed";

inline constexpr char kVoiceCallText[] = "语音通话";
inline constexpr char kVideoCallText[] = "视频通话";

struct CallMessageResult {
  std::string token;
  std::string msgId;  // empty: nothing was sent, or the send failed
};

// Content type 13 ("语音通话") and 12 ("视频通话"): the local copy goes into the chat at
// once and is marked sent or failed (with its resend record) by the answer.
core::Task<CallMessageResult> sendVoiceCallMessage(core::Container& container,
                                                   proto::ChatType chatType, std::string chatId,
                                                   std::vector<std::string> userIds,
                                                   std::string descriptionJson);
core::Task<CallMessageResult> sendVideoCallMessage(core::Container& container,
                                                   proto::ChatType chatType, std::string chatId,
                                                   std::vector<std::string> userIds,
                                                   std::string descriptionJson);

// Body {roomId}; refuse sets Device-Id.
core::Task<std::string> liveCancelApi(std::string roomId);
core::Task<std::string> liveRefuseApi(std::string roomId);
core::Task<std::string> liveHangUpApi(std::string roomId);
core::Task<std::string> liveFailedApi(std::string roomId);

// Whether `answer` is an envelope with code 1; otherwise its `msg` (empty when the answer is
// not an envelope at all: a failed request shows nothing).
bool answerSucceeded(const std::string& answer, std::string* message = nullptr);
// Shows the `msg` of an answer whose code is not 1.
void toastUnlessSucceeded(const std::string& answer);

}  // namespace calls
