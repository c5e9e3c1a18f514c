// The group bot list's requests and the status line of a bot row.
#pragma once

#include <string>

#include "core/async/task.h"

namespace proto {
class Bot;
}

namespace groups {

inline constexpr char kRemoveGroupBotPath[] = "v1/group/remove-bot";
inline constexpr char kSendBotSettingPath[] = "v1/bot/send-setting-json";

// {"groupId", "botId"}; success is code 1. Failures reach the caller.
core::Task<std::string> removeGroupBot(std::string groupId, std::string botId);
// {"id" (the bot id), "groupId", "settingJson" (the filled form as JSON text)}; only code -1
// is a refusal. Failures reach the caller.
core::Task<std::string> sendBotSettingJson(std::string botId, std::string groupId,
                                           std::string settingJson);

// A stopped bot reads "已停用" even when it is banned too; a banned one "异常"; both in red.
struct GroupBotStatus {
  std::string text;
  bool alert = false;
};
GroupBotStatus groupBotStatus(const proto::Bot& bot);

}  // namespace groups
