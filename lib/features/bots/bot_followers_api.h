// The requests of a bot's users and joined groups panels.
//
//   proto::BotFollowersListResponse page = co_await bots::listBotFollowers(botId, "", 1);
//   std::string body = co_await bots::removeBotFollower(botId, userId);  // "" on failure
//
// The two lists ask 20 a page and raise every failure of the request (transport, HTTP
// status, unreadable bytes) to the caller as BotRequestError; an answer with any header
// code is returned as it is. The removals log a failure and give "".
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/bot.pb.h"

namespace bots {

inline constexpr char kFollowerListPath[] = "v1/bot/follower-list";
inline constexpr char kRemoveFollowerPath[] = "v1/bot/remove-follower";
inline constexpr char kJoinGroupListPath[] = "v1/bot/join-group-list";
inline constexpr char kRemoveGroupPath[] = "v1/bot/remove-group";
inline constexpr int kBotSidePageSize = 20;

// `followerName` / `groupName` as typed, "" for all; pages count from 1.
core::Task<proto::BotFollowersListResponse> listBotFollowers(std::string botId,
                                                             std::string followerName, int page);
core::Task<proto::BotGroupListResponse> listBotGroups(std::string botId, std::string groupName,
                                                      int page);

core::Task<std::string> removeBotFollower(std::string botId, std::string userId);
core::Task<std::string> removeBotFromGroup(std::string botId, std::string groupId);

}  // namespace bots
