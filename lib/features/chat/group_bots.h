// The bots of a group, as one asynchronous holder per group id: the message rows ask it
// whether a sender is one of the group's bots. The pages that invite, remove or configure
// group bots refresh it.
//
//   auto bots = container.get(chat::groupBotsProvider, groupId);
//   std::vector<proto::Bot> list = co_await bots->future();  // loads on first use
#pragma once

#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/bot.pb.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"

namespace proto {
class GroupBotResponse;
}

namespace chat {

// POST v1/group/bot-list for the group; a failed request or an undecodable answer gives an
// empty response (no bots), which is logged.
core::Task<proto::GroupBotResponse> getGroupBots(std::string groupId);

using GroupBotsHolder = core::AsyncValueHolder<std::vector<proto::Bot>>;
extern const core::FamilyProvider<GroupBotsHolder> groupBotsProvider;

// True when the holder's loaded value lists a bot of that id; false while nothing is loaded.
bool isLoadedGroupBot(const GroupBotsHolder& bots, const std::string& botId);

}  // namespace chat
