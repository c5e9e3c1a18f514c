// The report of a bot button whose action is to tell the bot (action 3). Main loop only.
//
//   proto::common::ThinResponse r = co_await chat::reportButtonClick(msgId, chatType, chatId,
//                                                                     senderId, value);
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace proto::common {
class ThinResponse;
}

namespace chat {

inline constexpr char kButtonReportFailed[] = "网络错误，请稍后重试！";

// POSTs a ButtonReportRequest to "v1/msg/button-report" through the Protocol Buffers
// client. Never fails: a transport or decoding error gives a response whose header says
// CS_NETWORK_ERROR with kButtonReportFailed.
core::Task<proto::common::ThinResponse> reportButtonClick(std::string msgId,
                                                          proto::ChatType chatType,
                                                          std::string chatId, std::string senderId,
                                                          std::string value);

}  // namespace chat
