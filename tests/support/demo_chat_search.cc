// The demo's chat-history search over the first account's live histories (a message sent
// in the demo is found too), and each account's own record as others see it, which the
// profile card of the rail shows (the second account's without a registration time). The
// search index of 李明's chat holds his newest 75 messages and 张伟's his newest 29, so the
// one pages three times and the other once; the first group's later pages repeat the last
// hits of the page before.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_chat_search.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kSeventyFiveHitsChat[] = "100001";
constexpr char kTwentyNineHitsChat[] = "100003";
constexpr char kRepeatingChat[] = "200001";
constexpr std::size_t kSeventyFive = 75;
constexpr std::size_t kTwentyNine = 29;
constexpr int kRepeatedHits = 3;

std::unique_ptr<ChatSearchStandin>& demoSearch() {
  static std::unique_ptr<ChatSearchStandin> search;
  return search;
}

// The key of a demo address below its CDN base.
std::string demoKeyOf(const std::string& url, const std::string& kind) {
  const std::string base = demoCdnBase(kind);
  return url.rfind(base, 0) == 0 ? url.substr(base.size()) : url;
}

std::string demoSearchTimeText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// A form with a field of every kind, their values changing with n.
nlohmann::json demoSearchForm(std::int64_t n) {
  const bool odd = n % 2 != 0;
  return {
      {"name", {{"type", "input"}, {"label", "姓名"}, {"value", odd ? nlohmann::json("张三") : nlohmann::json()}}},
      {"note", {{"type", "textarea"}, {"label", "备注"}, {"value", odd ? "" : "希望安排靠窗的位置"}}},
      {"size", {{"type", "radio"}, {"label", "尺码"}, {"selectValue", odd ? "L" : ""}}},
      {"city", {{"type", "select"}, {"label", "城市"}, {"selectValue", odd ? "" : "杭州"}}},
      {"meal", {{"type", "switch"}, {"label", "用餐"}, {"value", odd}}},
      {"sport",
       {{"type", "checkbox"},
        {"label", "项目"},
        {"selectValues", odd ? nlohmann::json::array({"跑步", "骑行"}) : nlohmann::json::array()}}},
      {"extra", {{"type", "switch"}, {"value", !odd}}}};
}

// What the search lists of a message; null for what it does not find (tips, recalls).
nlohmann::json demoSearchHitOf(const proto::MsgListResponseMsgItem& m) {
  if (m.isrecall() != 0 || m.contenttype() == proto::CONTENT_TYPE_TIP) return nullptr;
  const proto::Content& c = m.content();
  std::string content;
  switch (m.contenttype()) {
    case proto::CONTENT_TYPE_IMAGE:
    case proto::CONTENT_TYPE_EXPRESSION:
      content = nlohmann::json{{"imageName", demoKeyOf(c.imageurl(), "image")}}.dump();
      break;
    case proto::CONTENT_TYPE_FILE:
      content = c.filename();
      break;
    case proto::CONTENT_TYPE_FORM:
      content = nlohmann::json{{"text", c.text()}, {"formJson", demoSearchForm(m.sequence())}}.dump();
      break;
    case proto::CONTENT_TYPE_VIDEO:
      content = nlohmann::json{{"videoUrl", demoKeyOf(c.videourl(), "video")},
                               {"videoDuration", c.videoduration()}}
                    .dump();
      break;
    case proto::CONTENT_TYPE_AUDIO:
      content = nlohmann::json{{"audioUrl", demoKeyOf(c.audiourl(), "audio")},
                               {"audioDuration", c.audioduration()}}
                    .dump();
      break;
    case proto::CONTENT_TYPE_POST:
      content = nlohmann::json{{"postId", c.postid()},
                               {"postTitle", c.posttitle()},
                               {"postContent", c.postcontent()},
                               {"postContentType", c.postcontenttype()}}
                    .dump();
      break;
    case proto::CONTENT_TYPE_HTML:
      content = nlohmann::json{{"text", c.text()}}.dump();
      break;
    default:
      content = c.text();
      break;
  }
  nlohmann::json hit = chatSearchHit(m.msgid(), m.sequence(), m.contenttype(), content,
                                     m.sendtime() * 1000, m.sender().sendernickname(),
                                     m.sender().senderavatarurl());
  hit["timeText"] = demoSearchTimeText(m.sendtime());
  return hit;
}

std::vector<nlohmann::json> demoSearchHits(const std::string& chatId) {
  std::vector<nlohmann::json> hits;
  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return hits;
  const auto history = histories->history(chatId);
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    nlohmann::json hit = demoSearchHitOf(*it);
    if (!hit.is_null()) hits.push_back(std::move(hit));
  }
  const std::size_t cap = chatId == kSeventyFiveHitsChat   ? kSeventyFive
                          : chatId == kTwentyNineHitsChat ? kTwentyNine
                                                          : hits.size();
  if (hits.size() > cap) hits.resize(cap);
  return hits;
}

struct DemoOwnRecord {
  const char* userId;
  const char* name;
  bool vip;
  std::int64_t onlineDays;
  std::int64_t streak;
  const char* registered;
  const char* region;
  std::vector<const char*> medals;
};

// Each account as others see it: online days, registration, region and medals.
void putDemoOwnRecords() {
  const DemoOwnRecord records[] = {
      {kDemoUserId, kDemoUserName, true, 428, 37, "2023-09-12", "浙江省 杭州市",
       {"早鸟", "活跃用户", "优质作者", "内测用户", "社区之星"}},
      {kSecondDemoUserId, kSecondDemoUserName, false, 96, 4, "", "四川省 成都市", {"早鸟"}}};
  for (const DemoOwnRecord& r : records) {
    ChatInfoStandin* info = demoAccount(r.userId).info.get();
    if (!info) continue;
    proto::User2 user;
    user.set_userid(r.userId);
    user.set_nickname(r.name);
    user.set_avatarurl(demoAvatarUrl(r.userId, r.name));
    user.set_isvip(r.vip ? 1 : 0);
    user.set_onlineday(r.onlineDays);
    user.set_continuousonlineday(r.streak);
    if (*r.registered) user.set_registertimetext(r.registered);
    user.set_country(r.region);
    int id = 1;
    for (const char* name : r.medals) {
      auto* medal = user.add_medals();
      medal->set_id(id++);
      medal->set_name(name);
    }
    info->putUser(user);
  }
}

}  // namespace

void installChatSearchDemo(StandinService& service) {
  demoSearch() = std::make_unique<ChatSearchStandin>(service);
  demoSearch()->setSource(&demoSearchHits);
  demoSearch()->setRepeat(kRepeatingChat, kRepeatedHits);
  putDemoOwnRecords();
}

}  // namespace standin
