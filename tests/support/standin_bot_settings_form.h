// The stand-in's bot settings forms: the owner's save of a bot's definition
// (v1/bot/edit-setting-json, written into the console record's settingJson when the bot is
// one of the console's, else kept here), a member's load of the form with the values they
// saved for a group (v1/bot/get-user-settings-json) and the save itself
// (v1/bot/send-setting-json). Saved values are kept per bot, group and member (by default
// the request's session token). Tests script failures and delays per endpoint. The state lives
// as long as the handlers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tests/support/standin_bots.h"

namespace standin {

class StandinService;

inline constexpr char kEditSettingJsonEndpoint[] = "v1/bot/edit-setting-json";
inline constexpr char kUserSettingsJsonEndpoint[] = "v1/bot/get-user-settings-json";
inline constexpr char kSendSettingJsonEndpoint[] = "v1/bot/send-setting-json";

class BotSettingsFormStandin {
 public:
  // `console`: the console's bots, whose records hold the forms of those bots. `memberOf`
  // names the member of a session token (none: the token itself).
  explicit BotSettingsFormStandin(
      StandinService& service, std::optional<BotsStandin> console = std::nullopt,
      std::function<std::string(const std::string& token)> memberOf = {});

  // The definition text of a bot that is not one of the console's.
  void setForm(const std::string& botId, const std::string& settingJson);
  // The definition text of any bot ("" when it has none).
  std::string form(const std::string& botId) const;
  // The saved form (an object keyed by field id) of one member in one group.
  void setSaved(const std::string& botId, const std::string& groupId, const std::string& member,
                nlohmann::ordered_json saved);
  nlohmann::ordered_json saved(const std::string& botId, const std::string& groupId,
                               const std::string& member) const;

  // While set, `endpoint` answers {"code": code}, with "msg" only when it is not empty.
  void failWithCode(const std::string& endpoint, int code, const std::string& msg = "");
  // While set, `endpoint` answers with this status and body.
  void failWithBody(const std::string& endpoint, int status, const std::string& body);
  void clearFailures();
  void setDelay(const std::string& endpoint, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A form with one field of each of the six types (`make run` and the tests).
std::string demoBotSettingsForm();
// The demo's forms: the console's first bot and the product group's weather bot get the
// six-type form, the code assistant one whose saved check boxes no longer match its options.
void installBotSettingsFormDemo(StandinService& service, const BotsStandin& console);

}  // namespace standin
