// The bot tab of `make run`: six recommended bots (the address book's), nine new ones, four
// banners (a bot, an https page, the app's own link to a bot card, and one of a kind that
// does nothing), every listed bot's detail, and for the demo user's assistant bot its 45
// users (members, the creator, address-book friends and strangers) and 26 groups.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_bot_discovery.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kAssistantBot[] = "300007";
constexpr int kStrangerFollowers = 24;
constexpr int kAssistantGroups = 26;

// The headcount is text because list entries serve it as a string; details need a number and parse
// it with std::stoll, which throws if the text does not start with a number.
struct DemoDiscoveryBot {
  const char* id;
  const char* name;
  const char* headcount;
  const char* introduction;
};

const std::vector<DemoDiscoveryBot> kNewDemoBots = {
    {"380001", "诗词助手", "1288", "随口说一句，它来对一首诗。"},
    {"380002", "健身教练", "964", "每天一份训练计划，量力而行。"},
    {"380003", "菜谱大全", "3021", "冰箱里有什么，就做什么菜。"},
    {"380004", "英语陪练", "755", "用英语聊天，随时纠正语法。"},
    {"380005", "汇率换算", "412", "主要货币的实时汇率。"},
    {"380006", "快递查询", "2210", "发单号即可查询物流进度。"},
    {"380007", "番茄时钟", "187", "专注二十五分钟，休息五分钟。"},
    {"380008", "星座运势", "5630", "每日运势，仅供娱乐。"},
    {"380009", "旧版助手", "36", "已下线的旧版本。"},
};

nlohmann::json listEntry(const std::string& id, const std::string& name,
                         const std::string& headcount) {
  return {{"chatId", id},
          {"avatarUrl", demoAvatarUrl(id, name)},
          {"nickname", name},
          {"headcount", headcount}};
}

// Here headcount is numeric, unlike in listEntry. The owner and the two groups are the same for
// every bot; only the bot fields, the instructions and isAdd vary.
nlohmann::json detailOf(const std::string& id, const std::string& name, long long headcount,
                        const std::string& introduction, bool added, bool withInstructions) {
  // Created as an array explicitly: a default json value is null, and a bot without instructions
  // would then serve null instead of an empty list.
  nlohmann::json instructions = nlohmann::json::array();
  if (withInstructions) {
    instructions.push_back({{"name", "/帮助"}, {"desc", "列出能做的事"}});
    instructions.push_back({{"name", "/设置"}, {"desc", "调整提醒时间与偏好"}});
    instructions.push_back({{"name", "/反馈"}, {"desc", "把意见告诉作者"}});
  }
  return {{"bot",
           {{"id", 1},
            {"botId", id},
            {"avatarUrl", demoAvatarUrl(id, name)},
            {"nickname", name},
            {"headcount", headcount},
            {"introduction", introduction}}},
          {"user", {{"nickname", "李明"}, {"user_id", "100001"}}},
          {"instructions", instructions},
          {"groups",
           {{{"name", "前端技术交流"}, {"groupId", "200003"}, {"chatId", "200003"},
             {"alwaysAgree", 1}},
            {{"name", "机器人爱好者"}, {"groupId", "260001"}, {"chatId", "260001"},
             {"alwaysAgree", 0}}}},
          {"isAdd", added ? 1 : 0}};
}

// The owner comes first, then up to 20 friends, then 24 strangers, which makes 45 when the address
// book has at least 20 friends; with fewer, the list is shorter. The last field is 1 for the
// owner, for every fourth friend and for every fifth stranger, starting with the first of each.
std::vector<BotSideRecord> assistantFollowers(const std::string& ownerId) {
  std::vector<BotSideRecord> out;
  out.push_back({ownerId, kDemoUserName, demoAvatarUrl(ownerId, kDemoUserName), 1});
  constexpr int kFriendFollowers = 20;
  int n = 0;
  for (const BookEntry& friendEntry : demoFriends()) {
    if (n == kFriendFollowers) break;
    out.push_back({friendEntry.id, friendEntry.name,
                   demoAvatarUrl(friendEntry.id, friendEntry.name), n % 4 == 0 ? 1 : 0});
    ++n;
  }
  const std::vector<std::string> surnames = {"白", "秦", "许", "韩", "冯", "曹"};
  const std::vector<std::string> given = {"雨桐", "子轩", "可欣", "浩然"};
  // Six surnames and four given names cycle together, so names repeat after 12 entries: i = 0 and
  // i = 12 are both 白雨桐. The ids 150001 to 150024 stay distinct.
  for (int i = 0; i < kStrangerFollowers; ++i) {
    const std::string id = std::to_string(150001 + i);
    const std::string name = surnames[i % surnames.size()] + given[i % given.size()];
    out.push_back({id, name, demoAvatarUrl(id, name), i % 5 == 0 ? 1 : 0});
  }
  return out;
}

// Unlike the followers, this list always has kAssistantGroups entries, because generated groups
// fill whatever the address book lacks.
std::vector<BotSideRecord> assistantGroups() {
  std::vector<BotSideRecord> out;
  for (const BookEntry& group : demoGroups()) {
    if (static_cast<int>(out.size()) == kAssistantGroups) break;
    out.push_back({group.id, group.name, demoAvatarUrl(group.id, group.name), 0});
  }
  const std::vector<std::string> topics = {"学习", "摄影", "编程", "旅行"};
  // Counting goes on from the groups already taken. With five of them, the first generated one has
  // i = 5, id 270006 and the name 摄影交流群6.
  for (int i = static_cast<int>(out.size()); i < kAssistantGroups; ++i) {
    const std::string id = std::to_string(270001 + i);
    const std::string name = topics[i % topics.size()] + "交流群" + std::to_string(i + 1);
    out.push_back({id, name, demoAvatarUrl(id, name), 0});
  }
  return out;
}

}  // namespace

void installBotDiscoveryDemo(StandinService& service) {
  BotDiscoveryStandin discovery(service, false);  // the state stays with the handlers

  nlohmann::json recommended = nlohmann::json::array();
  int i = 0;
  for (const BookEntry& bot : demoBots()) {
    // Spreads the counts so that rows differ: 1200, 1517, 1834 and so on.
    const std::string headcount = std::to_string(1200 + 317 * i);
    // The dashboard's rows read the introduction and the instruction names too; the first
    // bot has five of them, the dashboard shows three.
    nlohmann::json entry = listEntry(bot.id, bot.name, headcount);
    entry["introduction"] = bot.name + "，在你的通讯录里。点一下“点击使用”就能开始聊天。";
    // Varies the instruction names by position: i = 0 has five, i = 2 and i = 5 have an empty
    // string, the others two.
    entry["introductions"] = i == 0 ? "帮助,设置,反馈,订阅,退订" : i % 3 == 2 ? "" : "帮助,设置";
    ++i;
    recommended.push_back(std::move(entry));
    discovery.setDetail(bot.id, detailOf(bot.id, bot.name, std::stoll(headcount),
                                         bot.name + "，在你的通讯录里。", true, true));
  }
  discovery.setRecommended(std::move(recommended));

  nlohmann::json newBots = nlohmann::json::array();
  for (const DemoDiscoveryBot& bot : kNewDemoBots) {
    newBots.push_back(listEntry(bot.id, bot.name, bot.headcount));
    // bot.id is a char pointer, so it is compared with a std::string to match the text and not the
    // address. 380007 is the one new bot whose detail has an empty instruction list.
    nlohmann::json detail = detailOf(bot.id, bot.name, std::stoll(bot.headcount),
                                     bot.introduction, false, bot.id != std::string("380007"));
    // The retired bot's record has no id: its page shows only the lists.
    if (bot.id == std::string("380009")) detail["bot"].erase("id");
    discovery.setDetail(bot.id, std::move(detail));
  }
  discovery.setNewBots(std::move(newBots));

  // The target sits in a different field by typ: 1 names a bot in targetId, 2 gives a link in
  // targetUrl, and 3 leaves both empty.
  discovery.setBanners(nlohmann::json::array(
      {{{"imageUrl", demoPhotoUrl(1, true)},
        {"title", "诗词助手上线"},
        {"introduction", "随口说一句，它来对一首诗。古今名句，信手拈来。"},
        {"typ", 1},
        {"targetId", "380001"},
        {"targetUrl", ""}},
       {{"imageUrl", demoPhotoUrl(2, true)},
        {"title", "开发者大会"},
        {"introduction", "机器人开放平台的新能力，一次看全。"},
        {"typ", 2},
        {"targetId", ""},
        {"targetUrl", "https://www.larkbay.example/bots"}},
       {{"imageUrl", demoPhotoUrl(3, true)},
        {"title", "翻译官"},
        {"introduction", "加它为好友，聊天时随时翻译。"},
        {"typ", 2},
        {"targetId", ""},
        {"targetUrl", "liqiao://chat-add?id=300002&type=bot"}},
       {{"imageUrl", demoPhotoUrl(4, true)},
        {"title", "敬请期待"},
        {"introduction", "更多机器人正在路上。"},
        {"typ", 3},
        {"targetId", ""},
        {"targetUrl", ""}}}));

  discovery.setFollowers(kAssistantBot, assistantFollowers(kDemoUserId));
  discovery.setGroups(kAssistantBot, assistantGroups());
}

}  // namespace standin
