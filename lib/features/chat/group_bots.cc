/*
 * Fetches a group's bots and keeps them per group id. The provider's holder runs loadGroupBots,
 * which unpacks the response of getGroupBots into a vector; since getGroupBots turns a failed
 * request into an empty response, such a load ends as a loaded empty list, not as an error.
 */
#include "features/chat/group_bots.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/group.pb.h"
#include "core/state/container.h"

namespace chat {

namespace {

constexpr char kGroupBotsPath[] = "v1/group/bot-list";

core::Task<std::vector<proto::Bot>> loadGroupBots(std::string groupId) {
  auto fetch = getGroupBots(std::move(groupId));
  proto::GroupBotResponse answer = co_await std::move(fetch);
  co_return std::vector<proto::Bot>(answer.bot().begin(), answer.bot().end());
}

}  // namespace

core::Task<proto::GroupBotResponse> getGroupBots(std::string groupId) {
  proto::GroupInfoRequest request;
  request.set_groupid(groupId);
  std::string path = kGroupBotsPath;
  std::exception_ptr failure;
  try {
    auto call = core::ApiClient::instance().protobuf().postMessage<proto::GroupBotResponse>(
        std::move(path), std::move(request));
    proto::GroupBotResponse answer = co_await std::move(call);
    co_return answer;
  } catch (...) {
    // Kept for the log line below, which is reached only on failure because the success path has
    // already returned.
    failure = std::current_exception();
  }
  core::appLog("获取群机器人失败: " + core::describeError(failure));
  co_return proto::GroupBotResponse{};
}

const core::FamilyProvider<GroupBotsHolder> groupBotsProvider{
    "groupBotsProvider", [](core::Container&, const std::string& groupId) {
      // groupId is copied into the loader, which can run after this reference is gone.
      return core::makeHolder<GroupBotsHolder>([groupId] { return loadGroupBots(groupId); });
    }};

bool isLoadedGroupBot(const GroupBotsHolder& bots, const std::string& botId) {
  const auto& value = bots.state().value;
  if (!value) return false;
  return std::any_of(value->begin(), value->end(),
                     [&](const proto::Bot& bot) { return bot.botid() == botId; });
}

}  // namespace chat
