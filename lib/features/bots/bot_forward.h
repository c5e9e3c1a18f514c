// Developer forwarding: the bot whose chat is forwarded, the address the test events go to
// and the switch, all in app::botForwardConfigProvider. The dialog and the bot sheet write it
// only through these functions; every change publishes a new record.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/neighbours/bot_forward.h"
#include "core/async/task.h"

namespace core {
class Container;
}

namespace bots {

inline constexpr char kBotGroupListPath[] = "v1/bot/bot-group-list";
inline constexpr char kForwardNeedsLinkAndBot[] = "请填写链接或选择机器人";

// POST without a body; the answer lists the user's bots under data.list.bots. "" on any
// failure (logged).
core::Task<std::string> getBotGroupList();

// What the bot sheet shows of an answer: the bots of a successful one, else none and the
// answer's msg for a toast ("" when there is none, or the answer is empty or unreadable).
struct PickableBots {
  std::vector<nlohmann::json> bots;
  std::string toast;
};
PickableBots pickableBotsOf(const std::string& body);

// The chosen bot's fields ("" when none is chosen).
std::string forwardBotId(const app::BotForwardConfig& config);
std::string forwardBotName(const app::BotForwardConfig& config);
std::string forwardBotAvatar(const app::BotForwardConfig& config);
bool forwardBotChosen(const app::BotForwardConfig& config);

// Chooses the record's bot (botId in text form, nickname, avatarUrl) and switches
// forwarding off; the link stays.
void pickForwardBot(core::Container& container, const nlohmann::json& record);
// The link as typed, not checked.
void updateForwardLink(core::Container& container, const std::string& link);
// Switches forwarding on or off with the link as typed. Switching on needs a link and a
// chosen bot: without them the toast "请填写链接或选择机器人" shows, nothing changes and the
// result is false.
bool toggleForwarding(core::Container& container, const std::string& link);

}  // namespace bots
