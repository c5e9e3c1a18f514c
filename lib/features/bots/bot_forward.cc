/*
 * Keeps the developer's forwarding choice, one record in the container holding bot, link and
 * switch. Each change copies the current record, edits the copy and sets it back, so the fields it
 * doesn't touch carry over. The bots to choose from come from a quiet POST whose text is split
 * into rows or a message to show.
 */
#include "features/bots/bot_forward.h"

#include <exception>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/state/container.h"
#include "features/bots/bot_record.h"

namespace bots {

namespace {

constexpr char kBotIdKey[] = "botId";
constexpr char kBotNameKey[] = "botName";
constexpr char kBotAvatarKey[] = "botAvatar";

// A config whose bot is not an object counts as no bot chosen, which is how the readers below come
// to give "".
std::string forwardBotText(const app::BotForwardConfig& config, const char* key) {
  if (!config.bot.is_object()) return "";
  return recordText(config.bot, key);
}

}  // namespace

core::Task<std::string> getBotGroupList() {
  try {
    auto request = core::ApiClient::instance().json().post(kBotGroupListPath, "");
    core::HttpResponse answer = co_await std::move(request);
    co_return std::move(answer.body);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

PickableBots pickableBotsOf(const std::string& body) {
  // A successful answer without bots ends here too, with no rows and no toast; the message is
  // looked up only when the answer is not a success.
  if (auto bots = myBotsOf(body)) return {std::move(*bots), ""};
  return {{}, answerMessage(body, "")};
}

std::string forwardBotId(const app::BotForwardConfig& config) {
  return forwardBotText(config, kBotIdKey);
}
std::string forwardBotName(const app::BotForwardConfig& config) {
  return forwardBotText(config, kBotNameKey);
}
std::string forwardBotAvatar(const app::BotForwardConfig& config) {
  return forwardBotText(config, kBotAvatarKey);
}
// The id alone decides: a picked record that had a nickname but no usable botId still counts as
// none chosen.
bool forwardBotChosen(const app::BotForwardConfig& config) {
  return !forwardBotId(config).empty();
}

void pickForwardBot(core::Container& container, const nlohmann::json& record) {
  auto holder = container.get(app::botForwardConfigProvider);
  app::BotForwardConfig next = holder->get();
  // Pairs that start with a string make nlohmann build an object here. A numeric botId such as
  // 300001 is stored as "300001", the form forwardToTestWebhook compares with the chat's id.
  next.bot = {{kBotIdKey, recordText(record, "botId")},
              {kBotNameKey, recordText(record, "nickname")},
              {kBotAvatarKey, recordText(record, "avatarUrl")}};
  // A switch left on would start forwarding the new bot's chat without the developer having turned
  // it on for that bot.
  next.isForward = false;
  holder->set(std::move(next));
}

void updateForwardLink(core::Container& container, const std::string& link) {
  auto holder = container.get(app::botForwardConfigProvider);
  app::BotForwardConfig next = holder->get();
  next.link = link;
  holder->set(std::move(next));
}

bool toggleForwarding(core::Container& container, const std::string& link) {
  auto holder = container.get(app::botForwardConfigProvider);
  app::BotForwardConfig next = holder->get();
  // Only switching on is checked, so forwarding can be switched off even with the link field
  // cleared. A refusal returns before the set, so the typed link is not stored either.
  if (!next.isForward && (link.empty() || !forwardBotChosen(next))) {
    app::showToast(kForwardNeedsLinkAndBot);
    return false;
  }
  next.isForward = !next.isForward;
  next.link = link;
  holder->set(std::move(next));
  return true;
}

}  // namespace bots
