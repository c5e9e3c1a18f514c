/*
 * Builds the requests behind a bot's user and group panels, in two styles. The paged lists go out
 * as protobuf messages through postBotMessage, and its exceptions pass through the co_await to the
 * caller. The removals go out as JSON through postJsonOrEmpty, where a failure shows only as an
 * empty text.
 */
#include "features/bots/bot_followers_api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/proto/common.pb.h"
#include "features/bots/proto_post.h"

namespace bots {

namespace {

// The page number goes out unchecked, so the caller keeps it at 1 or above; page 2 is sent as size
// 20, page 2.
proto::common::RequestPagination sidePagination(int page) {
  proto::common::RequestPagination pagination;
  pagination.set_size(kBotSidePageSize);
  pagination.set_page(page);
  return pagination;
}

}  // namespace

// The strings are taken by value, so they live in the coroutine's frame and the caller's own may
// go before the task ends.
core::Task<proto::BotFollowersListResponse> listBotFollowers(std::string botId,
                                                             std::string followerName, int page) {
  proto::BotFollowerListRequest request;
  *request.mutable_pagination() = sidePagination(page);
  request.set_botid(botId);
  request.set_followername(followerName);
  auto exchange = postBotMessage<proto::BotFollowersListResponse>(kFollowerListPath,
                                                                      std::move(request));
  co_return co_await std::move(exchange);
}

core::Task<proto::BotGroupListResponse> listBotGroups(std::string botId, std::string groupName,
                                                      int page) {
  proto::BotGroupListRequest request;
  *request.mutable_pagination() = sidePagination(page);
  request.set_botid(botId);
  request.set_groupname(groupName);
  auto exchange =
      postBotMessage<proto::BotGroupListResponse>(kJoinGroupListPath, std::move(request));
  co_return co_await std::move(exchange);
}

core::Task<std::string> removeBotFollower(std::string botId, std::string userId) {
  // The ordered type writes botId before userId; the plain json type would sort members by name.
  nlohmann::ordered_json body = {{"botId", botId}, {"userId", userId}};
  return core::postJsonOrEmpty(kRemoveFollowerPath, std::move(body));
}

core::Task<std::string> removeBotFromGroup(std::string botId, std::string groupId) {
  nlohmann::ordered_json body = {{"botId", botId}, {"groupId", groupId}};
  return core::postJsonOrEmpty(kRemoveGroupPath, std::move(body));
}

}  // namespace bots
