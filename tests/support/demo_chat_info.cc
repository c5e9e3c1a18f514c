// The chat information of the demo chats that `make run` shows: one record for every entry
// of the demo address book.
#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::int64_t kDayLength = 86400;
constexpr std::int64_t kFirstRegistration = 1640995200;  // 2022-01-01
constexpr int kOwnerLevel = 100;
constexpr int kAdminLevel = 2;
constexpr int kMemberLevel = 0;

const std::vector<std::string> kCountries = {"中国", "中国", "中国", "新加坡", "日本"};
const std::vector<std::string> kIntroductions = {
    "热爱生活，喜欢跑步和摄影。", "做产品的，欢迎交流。", "在读研究生，方向是机器学习。",
    "周末常去爬山。", "前端工程师，偶尔写写博客。"};

std::string dateText(std::int64_t seconds) {
  const std::int64_t days = (seconds - kFirstRegistration) / kDayLength;
  const std::int64_t month = 1 + (days / 28) % 12;
  const std::int64_t day = 1 + days % 28;
  return "2022-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
         std::string(day < 10 ? "0" : "") + std::to_string(day);
}

proto::User2 demoUser(std::size_t i, const BookEntry& entry) {
  proto::User2 user;
  user.set_userid(entry.id);
  user.set_nickname(entry.name);
  user.set_registertimetext(
      dateText(kFirstRegistration + static_cast<std::int64_t>(i) * 9 * kDayLength));
  user.set_onlineday(static_cast<std::int64_t>(120 + 37 * i));
  user.set_continuousonlineday(static_cast<std::int64_t>(1 + (i * 7) % 30));
  user.set_isvip(i % 4 == 0 ? 1 : 0);
  user.set_country(kCountries[i % kCountries.size()]);
  user.mutable_attr()->set_introduction(kIntroductions[i % kIntroductions.size()]);
  if (i % 3 == 0) {
    auto* medal = user.add_medals();
    medal->set_id(1);
    medal->set_name("内测用户");
  }
  if (i == 1) {
    user.mutable_remarks()->set_name("思远（同事）");
    user.mutable_remarks()->set_phone("13900001111");
    user.mutable_remarks()->set_other(R"([{"key":"公司","value":"栎桥科技"}])");
  }
  return user;
}

proto::Group demoGroup(std::size_t i, const BookEntry& entry, const std::vector<BookEntry>& users) {
  proto::Group group;
  group.set_groupid(entry.id);
  group.set_name(entry.name);
  group.set_introduction("欢迎加入「" + entry.name + "」，请文明发言。");
  group.set_headcount(static_cast<std::int64_t>(8 + 13 * i));
  group.set_createby(users[i % users.size()].id);
  group.set_masterid(users[i % users.size()].id);
  // The signed-in user owns the first group and administers the second.
  group.set_mylevel(i == 0 ? kOwnerLevel : (i == 1 ? kAdminLevel : kMemberLevel));
  group.add_admins(users[(i + 1) % users.size()].id);
  group.add_admins(users[(i + 2) % users.size()].id);
  group.set_category(i % 2 == 0 ? "兴趣" : "工作");
  group.set_categoryid(static_cast<std::int64_t>(1 + i % 2));
  group.set_private_(i % 3 == 0 ? 1 : 0);
  group.set_alwaysagree(1);
  group.set_readhistory(1);
  group.set_msgtypelimit(i == 3 ? "4,6" : "");
  group.set_mygroupnickname(i == 2 ? "老同学" : "");
  auto* tag = group.add_taggroups();
  tag->set_id(static_cast<std::int64_t>(i + 1));
  tag->set_groupid(entry.id);
  tag->set_tag(i % 2 == 0 ? "活跃" : "核心成员");
  tag->set_color(i % 2 == 0 ? "#22C55E" : "");
  return group;
}

proto::Bot demoBot(std::size_t i, const BookEntry& entry, const std::vector<BookEntry>& users) {
  proto::Bot bot;
  bot.set_botid(entry.id);
  bot.set_botname(entry.name);
  bot.set_botdescription("我是" + entry.name + "，有问题随时问我。");
  bot.set_createby(users[(i + 3) % users.size()].id);
  bot.set_headcount(static_cast<std::int64_t>(1200 + 311 * i));
  bot.set_private_(0);
  bot.set_alwaysagree(1);
  bot.set_type(proto::BOT_TYPE_NORMAL);
  bot.set_grouplimit(1);
  // The question-answering bot is driven by a large language model.
  bot.set_isbigmodel(entry.name == "智能问答" ? 1 : 0);
  return bot;
}

}  // namespace

void installChatInfoDemo(StandinService& service) {
  ChatInfoStandin info(service);  // the records stay with the endpoints
  const auto& users = demoFriends();
  for (std::size_t i = 0; i < users.size(); ++i) info.putUser(demoUser(i, users[i]));
  const auto& groups = demoGroups();
  for (std::size_t i = 0; i < groups.size(); ++i) info.putGroup(demoGroup(i, groups[i], users));
  const auto& bots = demoBots();
  for (std::size_t i = 0; i < bots.size(); ++i) info.putBot(demoBot(i, bots[i], users));
}

}  // namespace standin
