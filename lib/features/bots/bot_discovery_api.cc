/*
 * Fetches the bot tab's three lists, keeps them in the container, and routes taps on banners and
 * bots to their target. A list travels as answer text from a quiet POST through decodeBotList into
 * a holder; the text fetchers swallow errors, and the decoder turns the resulting empty text back
 * into an exception. Views share one counter in the container, raised and lowered by
 * BotDiscoveryWatch, and the lists are dropped when it reaches 0.
 */
#include "features/bots/bot_discovery_api.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/links/link_opener.h"
#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/bots/bot_record.h"

namespace bots {

namespace {

constexpr int kBannerBot = 1;
constexpr int kBannerLink = 2;

core::Task<std::string> postWithoutBody(std::string path) {
  try {
    auto request = core::ApiClient::instance().json().post(path, "");
    core::HttpResponse answer = co_await std::move(request);
    co_return std::move(answer.body);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

// The decoder throws inside the coroutine, so its exception reaches whoever awaits the list
// instead of the caller that started it.
core::Task<nlohmann::json> loadDiscoveryList(core::Task<std::string> (*fetch)(), const char* key) {
  auto request = fetch();
  const std::string body = co_await std::move(request);
  co_return decodeBotList(body, key);
}

// The lambdas keep `key` as a bare pointer, so it must outlive the provider; the string literals
// passed below do.
core::Provider<BotListHolder> discoveryListProvider(const char* name,
                                                    core::Task<std::string> (*fetch)(),
                                                    const char* key) {
  return core::Provider<BotListHolder>(name, [fetch, key](core::Container&) {
    return core::makeHolder<BotListHolder>([fetch, key] { return loadDiscoveryList(fetch, key); });
  });
}

}  // namespace

core::Task<std::string> fetchRecommendations() { return postWithoutBody(kRecommendPath); }
core::Task<std::string> fetchNewBots() { return postWithoutBody(kNewBotsPath); }
core::Task<std::string> fetchBotBanners() { return postWithoutBody(kBotBannersPath); }

core::Task<std::string> getBotDetail(std::string botId) {
  nlohmann::ordered_json body = {{"id", botId}};
  return core::postJsonOrEmpty(kBotDetailPath, std::move(body));
}

nlohmann::json decodeBotList(const std::string& body, const char* key) {
  nlohmann::json answer = core::parseJson(body);
  if (answer.is_discarded() || !answer.is_object()) {
    throw std::runtime_error(std::string("unreadable answer for ") + key);
  }
  auto code = answer.find("code");
  // The code must be a JSON integer: {"code":"1"} and {"code":0} both give [], while
  // {"code":1,"data":{}} goes on to the throw below.
  if (code == answer.end() || !code->is_number_integer() || code->get<long long>() != 1) {
    return nlohmann::json::array();
  }
  auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) {
    auto list = data->find(key);
    if (list != data->end() && list->is_array()) return *list;
  }
  throw std::runtime_error(std::string("no list under data.") + key);
}

const core::Provider<BotListHolder> recommendedBotsProvider =
    discoveryListProvider("recommendedBotsProvider", &fetchRecommendations, "botList");
const core::Provider<BotListHolder> newBotsProvider =
    discoveryListProvider("newBotsProvider", &fetchNewBots, "bots");
const core::Provider<BotListHolder> botBannersProvider =
    discoveryListProvider("botBannersProvider", &fetchBotBanners, "banners");

void discardBotDiscoveryLists(core::Container& container) {
  container.discard({recommendedBotsProvider.name(), newBotsProvider.name(),
                     botBannersProvider.name()});
}

namespace {
// Kept out of discardBotDiscoveryLists, so dropping the lists leaves the count alone.
const core::Provider<core::StateHolder<int>> botDiscoveryWatchersProvider =
    core::stateProvider("botDiscoveryWatchersProvider", 0);
}  // namespace

// With an old view still up, a replacement takes the count from 1 to 2 and the old one's end
// brings it back to 1, so nothing is discarded. The container is held by reference and must
// outlive the watch.
BotDiscoveryWatch::BotDiscoveryWatch(core::Container& container) : container_(container) {
  auto watchers = container_.get(botDiscoveryWatchersProvider);
  watchers->set(watchers->get() + 1);
}

BotDiscoveryWatch::~BotDiscoveryWatch() {
  auto watchers = container_.get(botDiscoveryWatchersProvider);
  // The floor of 0 keeps a count that was already 0 from going negative, which would make the next
  // view's count too low.
  const int left = std::max(0, watchers->get() - 1);
  watchers->set(left);
  if (left == 0) discardBotDiscoveryLists(container_);
}

bool toastBotAnswer(const std::string& body, const std::string& successText) {
  if (successfulAnswer(body)) {
    if (!successText.empty()) app::showToast(successText);
    return true;
  }
  if (const std::string msg = answerMessage(body, ""); !msg.empty()) app::showToast(msg);
  return false;
}

void openBotDetail(core::Container& container, const std::string& botId) {
  if (botId.empty()) return;
  // The arguments go first, so that the id is already in place when the cover changes.
  container.get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"botId", botId}});
  container.get(app::homeCoverProvider)->set(app::HomeCover::bot);
}

void openBannerTarget(core::Container& container, const nlohmann::json& banner) {
  // recordInt reads 2 and "2" alike; a missing or unreadable typ becomes 0 and lands in the
  // default branch.
  switch (recordInt(banner, "typ")) {
    case kBannerBot:
      openBotDetail(container, recordText(banner, "targetId"));
      break;
    case kBannerLink: {
      const std::string url = recordText(banner, "targetUrl");
      if (!url.empty()) {
        container.get(app::linkOpenerProvider)->openLink(url, app::LaunchMode::externalApplication);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace bots
