// The requests of a bot's settings form: the owner's save of the definition and a member's
// load of the form with the values saved for one chat.
//
//   std::string body = co_await bots::editBotSettingJson(botId, "[]");  // "" on failure
//   std::string body = co_await bots::getUserSettingsJson(botId, chatId);  // throws
#pragma once

#include <string>

#include "core/async/task.h"

namespace bots {

inline constexpr char kEditSettingJsonPath[] = "v1/bot/edit-setting-json";
inline constexpr char kUserSettingsJsonPath[] = "v1/bot/get-user-settings-json";

// POSTs {id, settingJson}; a failure is logged and gives "".
core::Task<std::string> editBotSettingJson(std::string botId, std::string settingJson);
// POSTs {botId, chatId}; a failure is raised as BotRequestError with the cause's text.
core::Task<std::string> getUserSettingsJson(std::string botId, std::string chatId);

}  // namespace bots
