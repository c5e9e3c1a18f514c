// The bot tab's lists and a bot's detail, and the navigation into the detail page.
//
//   std::string body = co_await bots::fetchNewBots();   // "" on any failure
//   auto holder = container.get(bots::newBotsProvider);  // the decoded list, loaded once
//   bots::openBotDetail(container, "300001");            // lays the detail page over home
//
// The three lists are AsyncValueHolders of a JSON array: the list under its key when the
// answer's code is 1, an empty array for any other code, and the error state when the
// request failed (empty body), the body is no JSON or the key holds no list. Whoever shows
// them holds a BotDiscoveryWatch: when the last watch goes, the holders are discarded, so
// the next visit asks again. Main loop only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace bots {

inline constexpr char kRecommendPath[] = "v1/user/recommend";
inline constexpr char kNewBotsPath[] = "v1/bot/new-list";
inline constexpr char kBotBannersPath[] = "v1/bot/banner";
inline constexpr char kBotDetailPath[] = "v1/bot/bot-detail";

// POST without a body; the answer text, "" on any failure (logged).
core::Task<std::string> fetchRecommendations();
core::Task<std::string> fetchNewBots();
core::Task<std::string> fetchBotBanners();
// POST {"id": botId}; the answer text, "" on any failure (logged).
core::Task<std::string> getBotDetail(std::string botId);

using BotListHolder = core::AsyncValueHolder<nlohmann::json>;

// data.botList, data.bots and data.banners.
extern const core::Provider<BotListHolder> recommendedBotsProvider;
extern const core::Provider<BotListHolder> newBotsProvider;
extern const core::Provider<BotListHolder> botBannersProvider;

// The provider bodies' decoding: throws std::runtime_error for a body that is no JSON
// object or whose key holds no list (code 1).
nlohmann::json decodeBotList(const std::string& body, const char* key);

void discardBotDiscoveryLists(core::Container& container);

// Counts the views that show the lists; the last one to go discards them. A view built
// before the one it replaces is gone keeps the lists it shares with it.
class BotDiscoveryWatch {
 public:
  explicit BotDiscoveryWatch(core::Container& container);
  ~BotDiscoveryWatch();
  BotDiscoveryWatch(const BotDiscoveryWatch&) = delete;
  BotDiscoveryWatch& operator=(const BotDiscoveryWatch&) = delete;

 private:
  core::Container& container_;
};

// The toast of an application's or a removal's answer: `successText` for code 1, else the
// answer's msg (nothing when it has none). True for code 1.
bool toastBotAnswer(const std::string& body, const std::string& successText);

// An empty id does nothing; otherwise the cover arguments {"botId": id}, then the bot cover.
void openBotDetail(core::Container& container, const std::string& botId);
// typ 1: the detail of targetId; typ 2: targetUrl through the link opener, in an external
// application; anything else: nothing.
void openBannerTarget(core::Container& container, const nlohmann::json& banner);

}  // namespace bots
