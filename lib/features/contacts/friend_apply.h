// The one application call: asks to add a user (CT_P2P) or a bot (CT_BOT), or to join a group
// (CT_GROUP).
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace contacts {

// POST v1/friend/apply {chatId, chatType (number), remark}; the answer's JSON envelope as
// text. A failed request is raised to the caller.
core::Task<std::string> sendFriendApply(std::string chatId, proto::ChatType chatType,
                                        std::string remark);

}  // namespace contacts
