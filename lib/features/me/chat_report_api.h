// The report of a chat (a user, a group or a bot) to the service.
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace me {

inline constexpr char kChatReportPath[] = "v1/report/create";

// POST v1/report/create {chatId, chatType (its number), chatName, content, url, reason}, in
// that order; the answer body. Any failure is logged and gives "".
core::Task<std::string> createChatReport(std::string chatId, proto::ChatType chatType,
                                         std::string chatName, std::string content,
                                         std::string url, std::string reason);

}  // namespace me
