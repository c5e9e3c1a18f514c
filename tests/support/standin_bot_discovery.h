// The stand-in's bot tab and bot pages: the recommended and new bots and the banners (JSON
// envelopes under data.botList, data.bots, data.banners), a bot's detail (v1/bot/bot-detail
// by "id"; any other id answers code 0 with msg), the friend application, and a bot's
// followers and joined groups (Protocol Buffers, 20 a page, filtered by the name containing
// the keyword) with their two removals. Tests script delays (per endpoint, or for one page
// of a list), HTTP failures and refusals, and read what arrived. The state lives as long as
// the handlers, so the object may go away first.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kBotRecommendEndpoint[] = "v1/user/recommend";
inline constexpr char kNewBotsEndpoint[] = "v1/bot/new-list";
inline constexpr char kBannerEndpoint[] = "v1/bot/banner";
inline constexpr char kBotDetailEndpoint[] = "v1/bot/bot-detail";
inline constexpr char kFriendApplyEndpoint[] = "v1/friend/apply";
inline constexpr char kFollowerListEndpoint[] = "v1/bot/follower-list";
inline constexpr char kRemoveFollowerEndpoint[] = "v1/bot/remove-follower";
inline constexpr char kJoinGroupListEndpoint[] = "v1/bot/join-group-list";
inline constexpr char kRemoveGroupEndpoint[] = "v1/bot/remove-group";

struct BotSideRecord {
  std::string id;  // userId or groupId
  std::string name;
  std::string avatarUrl;
  int isVip = 0;
};

class BotDiscoveryStandin {
 public:
  // `serveFriendApply`: false where another part of the demo answers v1/friend/apply.
  explicit BotDiscoveryStandin(StandinService& service, bool serveFriendApply = true);

  void setRecommended(nlohmann::json botList);
  void setNewBots(nlohmann::json bots);
  void setBanners(nlohmann::json banners);
  // data of the bot's detail answer.
  void setDetail(const std::string& botId, nlohmann::json data);
  void setFollowers(const std::string& botId, std::vector<BotSideRecord> followers);
  void setGroups(const std::string& botId, std::vector<BotSideRecord> groups);
  std::vector<BotSideRecord> followers(const std::string& botId) const;
  std::vector<BotSideRecord> groups(const std::string& botId) const;

  // JSON endpoints answer {"code": code, "msg": msg}; the two lists a header with them.
  void refuse(const std::string& endpoint, int code, const std::string& msg);
  // The endpoint answers 500 with an empty body.
  void failHttp(const std::string& endpoint);
  void clearFailures();
  void setDelay(const std::string& endpoint, std::chrono::milliseconds delay);
  // Only this page of a list endpoint waits (a slow page 2).
  void setPageDelay(const std::string& endpoint, int page, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
