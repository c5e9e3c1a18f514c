/*
 * Sends the two settings-form requests as ordered JSON bodies; the save reports a failure by an
 * empty answer, the load by an exception.
 */
#include "features/bots/bot_settings_form_api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "features/bots/api.h"

namespace bots {

core::Task<std::string> editBotSettingJson(std::string botId, std::string settingJson) {
  nlohmann::ordered_json body = {{"id", botId}, {"settingJson", settingJson}};
  return core::postJsonOrEmpty(kEditSettingJsonPath, std::move(body));
}

core::Task<std::string> getUserSettingsJson(std::string botId, std::string chatId) {
  std::string failure;
  try {
    nlohmann::ordered_json body = {{"botId", botId}, {"chatId", chatId}};
    auto request = core::ApiClient::instance().json().postJson(kUserSettingsJsonPath,
                                                               std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    // Copies the cause's text while the caught exception still exists; the throw comes after the
    // handler, when `e` is gone.
    failure = std::string(kUserSettingsJsonPath) + " failed: " + e.what();
  }
  // Reached only through the handler, since a good answer has already returned.
  throw BotRequestError(failure);
}

}  // namespace bots
