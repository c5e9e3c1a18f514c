/*
 * Serves bot discovery and bot management answers from one state that a test fills through the
 * setters. JSON endpoints look for a scripted failure first and then wrap stored data in an
 * envelope; the follower and group lists share a template that parses the request, filters, cuts a
 * page and lets a small fill type write the response. The removals edit the same maps the lists
 * read, so a removed row is gone from the next page and from the getters. Handlers read the state
 * at request time, so setters work after registration.
 */
#include "tests/support/standin_bot_discovery.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/proto/bot.pb.h"
#include "core/proto/common.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kSidePageSize = 20;

// One scripted failure per endpoint; with `http` set, the code and msg are ignored.
struct Failure {
  int code = 0;
  std::string msg;
  bool http = false;
};

}  // namespace

struct BotDiscoveryStandin::State {
  nlohmann::json recommended = nlohmann::json::array();
  nlohmann::json newBots = nlohmann::json::array();
  nlohmann::json banners = nlohmann::json::array();
  std::map<std::string, nlohmann::json> details;
  std::map<std::string, std::vector<BotSideRecord>> followers;
  std::map<std::string, std::vector<BotSideRecord>> groups;
  std::map<std::string, Failure> failures;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::map<std::pair<std::string, int>, std::chrono::milliseconds> pageDelays;

  // A delay set for the exact page wins over the endpoint's own, and without either there is none.
  // With 300 ms on the endpoint and 2,000 ms on page 2, page 1 waits 300 ms and page 2 waits
  // 2,000. Callers without pages ask with page 0.
  std::chrono::milliseconds delayOf(const std::string& endpoint, int page = 0) const {
    if (auto it = pageDelays.find({endpoint, page}); it != pageDelays.end()) return it->second;
    auto it = delays.find(endpoint);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
};

namespace {

// The handlers keep the state: the demo drops its standin object at once.
using StateRef = std::shared_ptr<BotDiscoveryStandin::State>;

// The scripted failure of a JSON endpoint, or none.
std::optional<Reply> jsonFailure(const BotDiscoveryStandin::State& s, const std::string& endpoint) {
  // Looked up at each request, so a failure set or cleared between two requests applies to the
  // next. The endpoint's delay holds for failures too.
  auto it = s.failures.find(endpoint);
  if (it == s.failures.end()) return std::nullopt;
  Reply reply;
  reply.delay = s.delayOf(endpoint);
  if (it->second.http) {
    reply.status = 500;
    return reply;
  }
  reply.body = nlohmann::json{{"code", it->second.code}, {"msg", it->second.msg}}.dump();
  return reply;
}

// `list` points to a State member, so one function serves the three lists and reads the current
// value at each request. `endpoint` and `key` are captured as bare pointers and must outlive the
// handler; the callers pass constants and literals.
void serveList(StandinService& service, const char* endpoint, StateRef weak,
               nlohmann::json BotDiscoveryStandin::State::*list, const char* key) {
  service.on("POST", endpoint, [weak, endpoint, list, key](const RecordedRequest&) {
    const auto& s = weak;
    if (auto failed = jsonFailure(*s, endpoint)) return *failed;
    return Reply{.body = jsonEnvelope({{key, (*s).*list}}), .delay = s->delayOf(endpoint)};
  });
}

// Pages count from 1, and 0 or a negative page gives the first. The filter runs before the cut, so
// pages number the matches: with 45 matches page 3 starts at index 40 and holds 5 rows, and page 4
// is empty. The keyword is matched case-sensitively.
std::vector<BotSideRecord> pageOf(const std::vector<BotSideRecord>& all,
                                  const std::string& keyword, int page) {
  std::vector<BotSideRecord> matching;
  for (const BotSideRecord& r : all) {
    if (keyword.empty() || r.name.find(keyword) != std::string::npos) matching.push_back(r);
  }
  std::vector<BotSideRecord> out;
  const std::size_t from = static_cast<std::size_t>(std::max(0, page - 1)) * kSidePageSize;
  for (std::size_t i = from; i < matching.size() && out.size() < kSidePageSize; ++i) {
    out.push_back(matching[i]);
  }
  return out;
}

// `Fill` supplies both `keyword`, which picks the request's filter field, and the call that writes
// rows and total, so paging and failure handling exist once for both message types.
template <class Request, class Response, class Fill>
void serveSideList(StandinService& service, const char* endpoint, StateRef weak,
                   std::map<std::string, std::vector<BotSideRecord>> BotDiscoveryStandin::State::*lists,
                   Fill fill) {
  service.on("POST", endpoint, [weak, endpoint, lists, fill](const RecordedRequest& request) {
    const auto& s = weak;
    Request asked;
    asked.ParseFromString(request.body);
    // Read before the failure check, since a delay for one page also holds back a scripted
    // failure.
    const int page = asked.pagination().page();
    Reply reply;
    reply.contentType = "application/x-protobuf";
    reply.delay = s->delayOf(endpoint, page);
    Response answer;
    if (auto it = s->failures.find(endpoint); it != s->failures.end()) {
      if (it->second.http) {
        reply.status = 500;
        return reply;
      }
      // The refusal travels in the header of an ordinary response message, with no rows and no
      // total.
      answer.mutable_header()->set_code(static_cast<proto::StatusCode>(it->second.code));
      answer.mutable_header()->set_message(it->second.msg);
    } else {
      answer.mutable_header()->set_code(proto::CS_SUCCESS);
      const auto& all = ((*s).*lists)[asked.botid()];
      // The total counts all of the bot's rows, not the matches: a keyword finding 3 of 45
      // followers still reports 45.
      fill(answer, pageOf(all, fill.keyword(asked), page), all.size());
    }
    reply.body = answer.SerializeAsString();
    return reply;
  });
}

struct FollowerFill {
  static std::string keyword(const proto::BotFollowerListRequest& r) { return r.followername(); }
  void operator()(proto::BotFollowersListResponse& answer, const std::vector<BotSideRecord>& rows,
                  std::size_t total) const {
    for (const BotSideRecord& r : rows) {
      proto::User1* user = answer.add_followers();
      user->set_userid(r.id);
      user->set_nickname(r.name);
      user->set_avatarurl(r.avatarUrl);
      user->set_isvip(r.isVip);
    }
    answer.set_followerstotal(static_cast<std::int64_t>(total));
  }
};

struct GroupFill {
  static std::string keyword(const proto::BotGroupListRequest& r) { return r.groupname(); }
  void operator()(proto::BotGroupListResponse& answer, const std::vector<BotSideRecord>& rows,
                  std::size_t total) const {
    for (const BotSideRecord& r : rows) {
      proto::BotGroup* group = answer.add_groups();
      group->set_groupid(r.id);
      group->set_name(r.name);
      group->set_avatarurl(r.avatarUrl);
    }
    answer.set_groupstotal(static_cast<std::int64_t>(total));
  }
};

void serveRemoval(StandinService& service, const char* endpoint, StateRef weak,
                  std::map<std::string, std::vector<BotSideRecord>> BotDiscoveryStandin::State::*lists,
                  const char* idKey) {
  service.on("POST", endpoint, [weak, endpoint, lists, idKey](const RecordedRequest& request) {
    const auto& s = weak;
    if (auto failed = jsonFailure(*s, endpoint)) return *failed;
    // Parsing without exceptions yields a discarded value for bad JSON, which is no object, so
    // both ids become empty.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string botId = body.is_object() ? body.value("botId", "") : "";
    const std::string id = body.is_object() ? body.value(idKey, "") : "";
    auto& rows = ((*s).*lists)[botId];
    // An id that matches no row still gets the success answer.
    std::erase_if(rows, [&](const BotSideRecord& r) { return r.id == id; });
    return Reply{.body = jsonEnvelope(nullptr), .delay = s->delayOf(endpoint)};
  });
}

}  // namespace

BotDiscoveryStandin::BotDiscoveryStandin(StandinService& service, bool serveFriendApply)
    : state_(std::make_shared<State>()) {
  // A copy of the owning pointer, not a weak one: each handler keeps the state alive and can use
  // it without a null check.
  StateRef weak = state_;  // shared with every handler
  serveList(service, kBotRecommendEndpoint, weak, &State::recommended, "botList");
  serveList(service, kNewBotsEndpoint, weak, &State::newBots, "bots");
  serveList(service, kBannerEndpoint, weak, &State::banners, "banners");
  service.on("POST", kBotDetailEndpoint, [weak](const RecordedRequest& request) {
    const auto& s = weak;
    if (auto failed = jsonFailure(*s, kBotDetailEndpoint)) return *failed;
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string id = body.is_object() ? body.value("id", "") : "";
    auto it = s->details.find(id);
    if (it == s->details.end()) {
      return Reply{.body = jsonEnvelope(nullptr, 0, "机器人不存在"),
                   .delay = s->delayOf(kBotDetailEndpoint)};
    }
    return Reply{.body = jsonEnvelope(it->second), .delay = s->delayOf(kBotDetailEndpoint)};
  });
  if (serveFriendApply) {
    service.on("POST", kFriendApplyEndpoint, [weak](const RecordedRequest&) {
      const auto& s = weak;
      if (auto failed = jsonFailure(*s, kFriendApplyEndpoint)) return *failed;
      return Reply{.body = jsonEnvelope(nullptr), .delay = s->delayOf(kFriendApplyEndpoint)};
    });
  }
  serveSideList<proto::BotFollowerListRequest, proto::BotFollowersListResponse>(
      service, kFollowerListEndpoint, weak, &State::followers, FollowerFill{});
  serveSideList<proto::BotGroupListRequest, proto::BotGroupListResponse>(
      service, kJoinGroupListEndpoint, weak, &State::groups, GroupFill{});
  serveRemoval(service, kRemoveFollowerEndpoint, weak, &State::followers, "userId");
  serveRemoval(service, kRemoveGroupEndpoint, weak, &State::groups, "groupId");
}

void BotDiscoveryStandin::setRecommended(nlohmann::json botList) {
  state_->recommended = std::move(botList);
}
void BotDiscoveryStandin::setNewBots(nlohmann::json bots) { state_->newBots = std::move(bots); }
void BotDiscoveryStandin::setBanners(nlohmann::json banners) {
  state_->banners = std::move(banners);
}
void BotDiscoveryStandin::setDetail(const std::string& botId, nlohmann::json data) {
  state_->details[botId] = std::move(data);
}
void BotDiscoveryStandin::setFollowers(const std::string& botId,
                                       std::vector<BotSideRecord> followers) {
  state_->followers[botId] = std::move(followers);
}
void BotDiscoveryStandin::setGroups(const std::string& botId, std::vector<BotSideRecord> groups) {
  state_->groups[botId] = std::move(groups);
}
std::vector<BotSideRecord> BotDiscoveryStandin::followers(const std::string& botId) const {
  // Asking for an unknown bot adds an empty entry to the map, which a const method can do because
  // the state sits behind a pointer.
  return state_->followers[botId];
}
std::vector<BotSideRecord> BotDiscoveryStandin::groups(const std::string& botId) const {
  return state_->groups[botId];
}
void BotDiscoveryStandin::refuse(const std::string& endpoint, int code, const std::string& msg) {
  // Replaces an earlier failure of the endpoint, so the last of `refuse` and `failHttp` counts.
  state_->failures[endpoint] = {code, msg, false};
}
void BotDiscoveryStandin::failHttp(const std::string& endpoint) {
  state_->failures[endpoint] = {0, "", true};
}
// Delays are kept.
void BotDiscoveryStandin::clearFailures() { state_->failures.clear(); }
void BotDiscoveryStandin::setDelay(const std::string& endpoint, std::chrono::milliseconds delay) {
  state_->delays[endpoint] = delay;
}
void BotDiscoveryStandin::setPageDelay(const std::string& endpoint, int page,
                                       std::chrono::milliseconds delay) {
  state_->pageDelays[{endpoint, page}] = delay;
}

}  // namespace standin
