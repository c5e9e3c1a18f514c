// The chat information of the demo chats that `make run` shows: one record for every chat
// of the demo conversation list, under the name, mute and membership mark its row shows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_chat_info_actions.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr std::int64_t kDayLength = 86400;
constexpr std::int64_t kFirstRegistration = 1640995200;  // 2022-01-01
constexpr int kInfoOwnerLevel = 100;
constexpr int kInfoAdminLevel = 2;
constexpr int kMemberLevel = 0;
constexpr std::int64_t kDemoBoardId = 5001;

// One row of the tables below; the pointers refer to string literals, so copies stay valid.
struct DemoChat {
  const char* id;
  const char* name;
  bool muted;
  bool vip;
};

// Order matters: demoUser picks remarks, medals and dates by position, and groups and bots choose
// their owners and admins from here by index.
const std::vector<DemoChat> kUsers = {
    {"100001", "李明", false, true},  {"100002", "王芳", false, false},
    {"100003", "张伟", false, false}, {"100004", "刘洋", false, true},
    {"100005", "陈静", false, false}, {"100006", "杨帆", false, false},
    {"100007", "赵磊", false, true},  {"100008", "黄丽", false, false},
    {"100009", "周杰", false, false}, {"100010", "吴昊", false, false},
    {"100011", "徐婷", true, false},  {"100012", "孙悦", false, false},
    {"100013", "马超", false, true},  {"100014", "朱琳", false, false},
    {"100015", "胡军", false, false}, {"100016", "郭强", false, false},
    {"100017", "何敏", false, false}, {"100018", "林涛", false, false},
    {"100019", "罗佳", false, false}, {"100020", "高远", false, false},
};
// Position decides the special cases in demoGroup: the first group is the user's own, the second
// one they administer, and others get limits or a nickname by index.
const std::vector<DemoChat> kGroups = {
    {"200001", "栎桥产品讨论组", false, false}, {"200002", "周末羽毛球群", true, false},
    {"200003", "前端技术交流", false, false},   {"200004", "家庭群", true, false},
    {"200005", "读书会", true, false},          {"200006", "大学同学", true, false},
    {"200007", "跑步打卡", false, false},       {"200008", "摄影爱好者", false, false},
    {"200009", "租房互助", true, false},        {"200010", "公司年会筹备", false, false},
};
// Unlike the groups, the special bots are recognised by name in demoBot, so renaming one here
// changes its type, owner or model mark.
const std::vector<DemoChat> kBots = {
    {"300001", "天气小助手", false, false}, {"300002", "翻译官", false, false},
    {"300003", "日程提醒", false, false},   {"300004", "代码助手", false, false},
    {"300005", "新闻早报", true, false},    {"300006", "记账本", false, false},
    {"300007", "智能助手", false, false},
};

// Repeats are weights: users take entries in turn, so three in five get the first country.
const std::vector<std::string> kCountries = {"中国", "中国", "中国", "新加坡", "日本"};
const std::vector<std::string> kIntroductions = {
    "热爱生活，喜欢跑步和摄影。", "做产品的，欢迎交流。", "在读研究生，方向是机器学习。",
    "周末常去爬山。", "前端工程师，偶尔写写博客。"};

// Counts in months of 28 days, so each day it makes is valid in any month without a calendar. Day
// 27 gives 2022-01-28 and day 28 gives 2022-02-01. The year is fixed: from day 336 on it would
// start at January again. Times before kFirstRegistration are not provided for.
std::string dateText(std::int64_t seconds) {
  const std::int64_t days = (seconds - kFirstRegistration) / kDayLength;
  const std::int64_t month = 1 + (days / 28) % 12;
  const std::int64_t day = 1 + days % 28;
  return "2022-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
         std::string(day < 10 ? "0" : "") + std::to_string(day);
}

// Derives a user from its index, so each run shows the same data. Registrations lie nine days
// apart: the last user, index 19, is at day 171, which dateText writes as 2022-07-04.
proto::User2 demoUser(std::size_t i, const DemoChat& entry) {
  proto::User2 user;
  user.set_userid(entry.id);
  user.set_nickname(entry.name);
  user.set_avatarurl(demoAvatarUrl(entry.id, entry.name));
  user.set_registertimetext(
      dateText(kFirstRegistration + static_cast<std::int64_t>(i) * 9 * kDayLength));
  user.set_onlineday(static_cast<std::int64_t>(120 + 37 * i));
  // Stays between 1 and 30: index 5 gives 1 + 35 % 30 = 6.
  user.set_continuousonlineday(static_cast<std::int64_t>(1 + (i * 7) % 30));
  user.set_isvip(entry.vip ? 1 : 0);
  user.set_nonotify(entry.muted ? 1 : 0);
  user.set_country(kCountries[i % kCountries.size()]);
  user.mutable_attr()->set_introduction(kIntroductions[i % kIntroductions.size()]);
  // Indexes 0, 3, 6 and so on get this medal. Index 1 is not among them, so the medal added for it
  // below is its only one.
  if (i % 3 == 0) {
    auto* medal = user.add_medals();
    medal->set_id(1);
    medal->set_name("内测用户");
  }
  if (i == 3) user.mutable_remarks()->set_name("洋洋");
  if (i == 1) {
    auto* medal = user.add_medals();
    medal->set_id(2);
    medal->set_name("徒步达人");
    user.mutable_remarks()->set_name("芳姐（同事）");
    user.mutable_remarks()->set_phone("13900001111");
    // The extra remarks are JSON text, a list of key and value pairs, inside a plain string field.
    user.mutable_remarks()->set_other(R"([{"key":"公司","value":"栎桥科技"}])");
  }
  return user;
}

// Derives a group from its index; user indexes wrap around, so the group table may grow past the
// user table.
proto::Group demoGroup(std::size_t i, const DemoChat& entry) {
  proto::Group group;
  group.set_groupid(entry.id);
  group.set_name(entry.name);
  group.set_avatarurl(demoAvatarUrl(entry.id, entry.name));
  group.set_nonotify(entry.muted ? 1 : 0);
  group.set_introduction(std::string("欢迎加入「") + entry.name + "」，请文明发言。");
  // Grows by 13 for each group: 8 for the first, 21 for the second, 125 for the tenth.
  group.set_headcount(static_cast<std::int64_t>(8 + 13 * i));
  group.set_createby(kUsers[i % kUsers.size()].id);
  // The first group is the signed-in user's own: its owner id is the user's.
  group.set_masterid(i == 0 ? std::string(kDemoUserId) : kUsers[i % kUsers.size()].id);
  // The signed-in user owns the first group and administers the second.
  group.set_mylevel(i == 0 ? kInfoOwnerLevel : (i == 1 ? kInfoAdminLevel : kMemberLevel));
  // The two users after the one set as creator, so a group's creator is not listed among its
  // admins.
  group.add_admins(kUsers[(i + 1) % kUsers.size()].id);
  group.add_admins(kUsers[(i + 2) % kUsers.size()].id);
  group.set_category(i % 2 == 0 ? "兴趣" : "工作");
  // Follows the same parity as the category name above, so a name and its id stay paired: 1 with
  // even indexes, 2 with odd ones.
  group.set_categoryid(static_cast<std::int64_t>(1 + i % 2));
  group.set_private_(i % 3 == 0 ? 1 : 0);
  group.set_alwaysagree(1);
  group.set_readhistory(1);
  // Two groups carry a comma-separated list of message types; an empty string is set for the rest.
  group.set_msgtypelimit(i == 3 ? "4,6" : (i == 4 ? "3,8" : ""));
  group.set_mygroupnickname(i == 2 ? "老同学" : "");
  // The owned group has a community board, a keyword and a deletion period.
  if (i == 0) {
    group.set_baid(kDemoBoardId);
    group.set_baname("栎桥产品圈");
    group.set_keyword("栎桥产品");
    group.set_autodeletemessage(30);
  }
  group.set_isrecommend(i % 2 == 0 ? 1 : 0);
  // Overwrites the introduction set earlier, giving these two groups a text that contains web
  // links.
  if (i == 0 || i == 2) {
    group.set_introduction(std::string("欢迎加入「") + entry.name +
                           "」，请文明发言。官网www.liqiao.cn查看更多，反馈见https://liqiao.cn/help。");
  }
  auto* tag = group.add_taggroups();
  tag->set_id(static_cast<std::int64_t>(i + 1));
  tag->set_groupid(entry.id);
  tag->set_tag(i % 2 == 0 ? "活跃" : "核心成员");
  // Tags at odd indexes get an empty colour, so both a tag with a colour and one without can be
  // seen.
  tag->set_color(i % 2 == 0 ? "#22C55E" : "");
  return group;
}

// Uses the index for numbers and the creator, and the name for special roles. The first bot's
// creator is the user at index 3.
proto::Bot demoBot(std::size_t i, const DemoChat& entry) {
  proto::Bot bot;
  bot.set_botid(entry.id);
  bot.set_botname(entry.name);
  bot.set_botavatar(demoAvatarUrl(entry.id, entry.name));
  bot.set_nonotify(entry.muted ? 1 : 0);
  bot.set_botdescription(std::string("我是") + entry.name + "，有问题随时问我。");
  // The assistant is the demo user's own bot.
  const bool assistant = std::string(entry.name) == "智能助手";
  bot.set_createby(assistant ? kDemoUserId : kUsers[(i + 3) % kUsers.size()].id);
  bot.set_headcount(static_cast<std::int64_t>(1200 + 311 * i));
  bot.set_private_(0);
  bot.set_alwaysagree(1);
  // The morning news bot only sends notices.
  bot.set_type(std::string(entry.name) == "新闻早报" ? proto::BOT_TYPE_NOTICE
                                                   : proto::BOT_TYPE_NORMAL);
  bot.set_grouplimit(1);
  // The code assistant and the assistant are driven by a large language model.
  bot.set_isbigmodel(std::string(entry.name) == "代码助手" || assistant ? 1 : 0);
  return bot;
}

}  // namespace

// Puts the store into the demo account's slot and then fills it. It has to run before
// installChatInfoActionsDemo, which does nothing while the slot is empty.
void installChatInfoDemo(StandinService& service) {
  // A reference to the account's own pointer, so the assignment below is seen by everything that
  // looks the account up later.
  auto& slot = demoAccount(kDemoUserId).info;
  slot = std::make_unique<ChatInfoStandin>(service);
  ChatInfoStandin& info = *slot;
  for (std::size_t i = 0; i < kUsers.size(); ++i) info.putUser(demoUser(i, kUsers[i]));
  for (std::size_t i = 0; i < kGroups.size(); ++i) info.putGroup(demoGroup(i, kGroups[i]));
  for (std::size_t i = 0; i < kBots.size(); ++i) info.putBot(demoBot(i, kBots[i]));
}

namespace {

// The static keeps the actions object alive after the installer returns; installing again replaces
// it.
std::unique_ptr<ChatInfoActionsStandin>& demoInfoActions() {
  static std::unique_ptr<ChatInfoActionsStandin> actions;
  return actions;
}

}  // namespace

void installChatInfoActionsDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  if (!account.info) return;
  // Read once, here, and captured as a raw pointer. The conversation list must therefore be
  // installed earlier and stay in place while the actions are in use; if there is none now,
  // deletions leave the rows alone.
  ConversationsStandin* conversations = account.conversations.get();
  ChatInfoActionsStandin::Options options;
  options.botConsoleAnswersEdits = true;
  // A deleted friend, left group or removed bot leaves the conversation list too.
  options.onDeleted = [conversations](const std::string& chatId) {
    if (!conversations) return;
    // Works on a copy and hands the whole list back, so the change goes through setConversations.
    // An id that is not in the list leaves the rows as they were.
    std::vector<ConversationEntry> rows = conversations->conversations();
    std::erase_if(rows, [&](const ConversationEntry& row) { return row.chatid() == chatId; });
    conversations->setConversations(std::move(rows));
  };
  demoInfoActions() = std::make_unique<ChatInfoActionsStandin>(service, *account.info, options);
}

}  // namespace standin
