/*
 * Builds the JSON bodies of the two group bot requests and hands back the answer text unread, so
 * code and msg are left to the caller. It also turns a bot's stop and ban flags into the text and
 * alert flag of its row.
 */
#include "features/groups/group_bots_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/proto/bot.pb.h"

namespace groups {

core::Task<std::string> removeGroupBot(std::string groupId, std::string botId) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"botId", std::move(botId)}};
  auto call = core::ApiClient::instance().json().postJson(kRemoveGroupBotPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> sendBotSettingJson(std::string botId, std::string groupId,
                                           std::string settingJson) {
  nlohmann::ordered_json body = {{"id", std::move(botId)},
                                 {"groupId", std::move(groupId)},
                                 {"settingJson", std::move(settingJson)}};
  auto call = core::ApiClient::instance().json().postJson(kSendBotSettingPath, std::move(body));
  co_return co_await std::move(call);
}

GroupBotStatus groupBotStatus(const proto::Bot& bot) {
  // Only the exact value 1 counts as set, here and for the ban below; 0 or 2 falls through to the
  // next test.
  if (bot.isstop() == 1) return {"已停用", true};
  if (bot.banid() == 1) return {"异常", true};
  return {"正常使用", false};
}

}  // namespace groups
