// The service calls behind a chat's instruction and menu lists (Protocol Buffers client).
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "features/chat/group_bots.h"

namespace composer {

// `v1/instruction/list` with only `botId`; any failure is raised as an ApiError.
core::Task<proto::InstructionListResponse> listInstructions(std::string botId);
// `v1/menu/list` with only `botId`; any failure is raised as an ApiError.
core::Task<proto::MenuListResponse> listMenus(std::string botId);
// `v1/group/bot-list` (the group's bots with their instructions and menus) is the chat
// feature's request.
using chat::getGroupBots;

}  // namespace composer
