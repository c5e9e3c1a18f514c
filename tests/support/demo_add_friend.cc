// The demo's adding by ID and header search: groups to find by ID or passphrase (one text
// is one group's ID and another's passphrase), bots and users that are not friends yet,
// the friend application (an open group is joined at once and then listed in the address
// book and the conversations; one user had already added the demo user; one refuses), the
// group categories, group creation and the home search with its sections.
#include <cstdint>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_add_friend.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

using namespace std::chrono_literals;

// Answers the demo's friend, group and bot requests from one shared state object, which addState()
// hands to the handlers. installAddFriendDemo() has to run first: it resets that state, publishes
// the address book and the lookup tables, and binds the routes. An accepted application or a new
// group goes through addToBook(), which extends the lists, rebuilds the address book and adds a
// conversation row. The home search reads the same lists, so a target just added moves from the
// findable rows to the known ones. Requests from other accounts are answered but leave the lists
// alone.
constexpr char kDemoApplyPath[] = "v1/friend/apply";
constexpr char kDemoCategoryPath[] = "v1/group/category";
constexpr char kDemoCreateGroupPath[] = "v1/group/create-group";
constexpr char kDemoHomeSearchPath[] = "v1/search/home-search";
constexpr auto kDemoSearchDelay = 200ms;
// Group creation counts up from here: the first group after an install is 270001, the next 270002.
// The start lies above the findable groups' 260001 to 260003, so a new group does not take one of
// their IDs.
constexpr int kFirstCreatedGroup = 270001;
constexpr char kDemoJoined[] = "已成功进入群聊";
constexpr char kDemoAlreadyAdded[] = "对方已添加过您，添加成功";
constexpr char kDemoApplied[] = "申请已发送";
constexpr char kDemoBotAddedBefore[] = "300002";
constexpr char kDemoBotRefusing[] = "300003";

// A user who can be found but is not in the starting friend list. With both flags false the
// application succeeds and nobody is added, as for 100070.
struct FindableUser {
  const char* id;
  const char* name;
  const char* introduction;
  const char* answer;  // the apply's msg
  // Tested before addedUs in demoApply(), so a refusing user is not added even if both flags are
  // set.
  bool refuses;
  bool addedUs;
};

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
const std::vector<FindableUser>& findableUsers() {
  static const std::vector<FindableUser> users = {
      {"100050", "周航", "喜欢骑行和咖啡", kDemoAlreadyAdded, false, true},
      {"100060", "钱多多", "不加陌生人", "对方设置了拒绝添加好友", true, false},
      {"100070", "苏晴", "前端工程师，在杭州", kDemoApplied, false, false},
  };
  return users;
}

// The text "260001" stands in two rows on purpose: it is the ID of the first group and the
// passphrase of the second, so one lookup can hit both.
const std::vector<FindableGroup>& findableGroups() {
  static const std::vector<FindableGroup> groups = [] {
    std::vector<FindableGroup> all = {
        {"260001", "城市骑行俱乐部", "", "每周末一起骑行，欢迎新朋友直接加入。", 1, ""},
        {"260002", "咖啡品鉴社", "260001", "分享咖啡豆和冲煮心得，入群需审核。", 0, ""},
        {"260003", "开源硬件小组", "硬件", "树莓派、单片机与各种小制作。", 1, ""},
    };
    // The rows leave the avatar empty; it is filled here from the ID and name, once, before the
    // table becomes const.
    for (auto& g : all) g.avatarUrl = demoAvatarUrl(g.id, g.name);
    return all;
  }();
  return groups;
}

const std::vector<FindableBot>& findableBots() {
  static const std::vector<FindableBot> bots = [] {
    std::vector<FindableBot> all = {{"300101", "汇率助手", "查询实时汇率，输入币种即可。", ""}};
    for (auto& b : all) b.avatarUrl = demoAvatarUrl(b.id, b.name);
    return all;
  }();
  return bots;
}

// The three lists are the source of truth: the address book is rebuilt from them and the search
// reads them. Change them through addToBook(), or the published book falls behind.
struct DemoAddState {
  std::unique_ptr<ContactsStandin> book;
  std::unique_ptr<AddFriendStandin> lookups;
  std::vector<BookEntry> friends = demoFriends();
  std::vector<BookEntry> groups = demoGroups();
  std::vector<BookEntry> bots = demoBots();
  int nextGroup = kFirstCreatedGroup;
};

// The object is made on first use and outlives a single install, which is why the installer
// assigns a fresh DemoAddState to it.
DemoAddState& addState() {
  static DemoAddState state;
  return state;
}

// Compares the owner of the request's token with the first demo user. Before the accounts are
// installed the pointer is null and the answer is false, so nothing is added to the book.
bool isFirstAccount(const RecordedRequest& request) {
  AccountStandin* accounts = demoAccounts();
  return accounts && accounts->userIdOfToken(request.header("token")) == kDemoUserId;
}

// Into the address book and, with a first line, the conversation list.
void addToBook(const std::string& id, const std::string& name, proto::ChatType type,
               const std::string& preview) {
  DemoAddState& s = addState();
  // Groups and bots have lists of their own; any other chat type lands among the friends.
  auto& entries = type == proto::CT_GROUP ? s.groups : type == proto::CT_BOT ? s.bots : s.friends;
  for (const BookEntry& e : entries) {
    // A repeated application stops here, so it neither doubles the entry nor moves the
    // conversation to the top with a new time.
    if (e.id == id) return;
  }
  entries.push_back({id, name});
  // The book is published whole from the three lists, so the new entry must already be in its
  // list.
  if (s.book) s.book->setAddressBook(addressBookOf(s.friends, s.groups, s.bots));
  DemoAccount& account = demoAccount(kDemoUserId);
  ConversationEntry row = conversationEntry(id, type, name, preview);
  row.set_avatarurl(demoAvatarUrl(id, name));
  row.set_msgtime(static_cast<std::int64_t>(std::time(nullptr)));
  account.catalog[id] = row;
  if (account.conversations) {
    account.conversations->recordMessage({.chatId = id, .preview = preview, .time = row.msgtime()},
                                         &row);
  }
}

// Looks through the groups, then the bots, then the users, and falls back to the ID itself, so the
// caller gets a usable name for an unknown target.
std::string nameOfTarget(const std::string& id) {
  for (const auto& g : findableGroups()) {
    if (g.id == id) return g.name;
  }
  for (const auto& b : findableBots()) {
    if (b.id == id) return b.name;
  }
  for (const auto& u : findableUsers()) {
    if (u.id == id) return u.name;
  }
  return id;
}

// Tells success from refusal by the code inside the JSON envelope: kStatusSuccess against 0 or -9.
// The message text is part of the answer in both cases.
Reply demoApply(const RecordedRequest& request) {
  // With exceptions switched off, broken JSON gives a discarded value, which is not an object and
  // so ends in the parameter error below.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  // Presence is tested before type because reading a missing key of a const JSON object is
  // undefined.
  if (!body.is_object() || !body.contains("chatId") || !body["chatId"].is_string() ||
      !body.contains("chatType") || !body["chatType"].is_number_integer()) {
    return Reply{.body = jsonEnvelope(nullptr, 0, "参数错误")};
  }
  const std::string id = body["chatId"].get<std::string>();
  const int type = body["chatType"].get<int>();
  const bool mine = isFirstAccount(request);
  if (type == proto::CT_GROUP) {
    for (const auto& g : findableGroups()) {
      // A group that needs approval, such as 260002, is skipped like an unknown ID and gets the
      // closing "application sent" answer, with no entry in the book.
      if (g.id != id || g.alwaysAgree != 1) continue;
      if (mine) addToBook(id, g.name, proto::CT_GROUP, "你已加入群聊");
      return Reply{.body = jsonEnvelope(nullptr, kStatusSuccess, kDemoJoined)};
    }
  } else if (type == proto::CT_BOT) {
    // Two of the address book's bots answer the dashboard's "点击使用" otherwise: one as
    // added already, one refusing.
    if (id == kDemoBotAddedBefore) return Reply{.body = jsonEnvelope(nullptr, -9, "已添加过该机器人")};
    if (id == kDemoBotRefusing) return Reply{.body = jsonEnvelope(nullptr, 0, "该机器人暂停添加")};
    // Any other bot ID is accepted. 300101 is greeted under its name from the table, while an ID
    // outside the tables is listed under the ID itself.
    if (mine) addToBook(id, nameOfTarget(id), proto::CT_BOT, "你好，我是" + nameOfTarget(id));
    return Reply{.body = jsonEnvelope(nullptr, kStatusSuccess, "success")};
  } else if (type == proto::CT_P2P) {
    for (const auto& u : findableUsers()) {
      if (u.id != id) continue;
      if (u.refuses) return Reply{.body = jsonEnvelope(nullptr, 0, u.answer)};
      // An application to 100050 makes a friend at once because that user had added the demo user
      // before; 100070 gets the same success code but no entry.
      if (u.addedUs && mine) addToBook(id, u.name, proto::CT_P2P, "我们已经是好友了");
      return Reply{.body = jsonEnvelope(nullptr, kStatusSuccess, u.answer)};
    }
  }
  // Catches what no branch answered: unknown users, unknown or closed groups and other chat types.
  // They all count as sent, and nothing is stored.
  return Reply{.body = jsonEnvelope(nullptr, kStatusSuccess, kDemoApplied)};
}

// The nested braces rely on the JSON library's rule that a list of pairs, each starting with a
// string, becomes an object; other lists become arrays. Keep each row in the {"key", value} form,
// or its shape changes silently.
nlohmann::json demoCategories() {
  return {{"category",
           {{{"name", "兴趣爱好"},
             {"subItems",
              {{{"id", 101}, {"name", "运动健身"}},
               {{"id", 102}, {"name", "摄影"}},
               {{"id", 103}, {"name", "读书"}},
               {{"id", 104}, {"name", "旅行"}}}}},
            {{"name", "学习交流"},
             {"subItems",
              {{{"id", 201}, {"name", "编程开发"}},
               {{"id", 202}, {"name", "外语"}},
               {{"id", 203}, {"name", "栎桥官方"}}}}},
            {{"name", "生活服务"},
             {"subItems", {{{"id", 301}, {"name", "租房"}}, {{"id", 302}, {"name", "二手"}}}}}}}};
}

// Uses two kinds of failure: a body that is not the expected protobuf gets an HTTP error, while a
// forbidden name gets a normal reply whose header holds the error code.
Reply demoCreateGroup(const RecordedRequest& request) {
  proto::GroupCreateRequest asked;
  if (!asked.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
  proto::GroupCreateResponse answer;
  if (asked.name().find("敏感") != std::string::npos) {
    answer.mutable_header()->set_code(proto::CS_PARAMS_ERROR);
    answer.mutable_header()->set_message("群名称包含敏感词");
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
  }
  // Taken after the name check, so a refused name uses up no ID. Other accounts draw from the same
  // counter and their groups get distinct IDs too.
  const std::string id = std::to_string(addState().nextGroup++);
  if (isFirstAccount(request)) {
    if (auto& info = demoAccount(kDemoUserId).info) {
      proto::Group group;
      group.set_groupid(id);
      group.set_name(asked.name());
      group.set_avatarurl(asked.avatarurl());
      group.set_introduction(asked.introduction());
      group.set_category(asked.category());
      group.set_categoryid(asked.categoryid());
      group.set_mylevel(100);
      group.set_headcount(1);
      info->putGroup(group);
    }
    addToBook(id, asked.name(), proto::CT_GROUP, "群聊已创建");
  }
  answer.mutable_header()->set_code(proto::CS_SUCCESS);
  answer.set_groupid(id);
  return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
}

nlohmann::json searchRow(const std::string& id, const std::string& name, int type,
                         int alwaysAgree) {
  return {{"name", name},       {"nickname", name},
          {"friendId", id},     {"avatarUrl", demoAvatarUrl(id, name)},
          {"friendType", type}, {"alwaysAgree", alwaysAgree}};
}

// The ID must match whole, the name in part: "260001" finds the group with that ID, "2600" does
// not, and "骑行" finds it by name. An empty word is turned away first, since find("") succeeds on
// any name. Passphrases play no part here.
bool matches(const std::string& word, const std::string& id, const std::string& name) {
  return !word.empty() && (id == word || name.find(word) != std::string::npos);
}

Reply demoHomeSearch(const RecordedRequest& request) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  // A broken body or a word that is not a string becomes an empty word, which matches nothing, so
  // the reply still has its sections.
  const std::string word =
      body.is_object() && body.contains("word") && body["word"].is_string() ? body["word"] : "";
  const DemoAddState& s = addState();
  // Made as arrays from the start: a default JSON value is null, and a search without hits would
  // send null instead of an empty list.
  nlohmann::json users = nlohmann::json::array();
  nlohmann::json groups = nlohmann::json::array();
  nlohmann::json bots = nlohmann::json::array();
  for (const BookEntry& e : s.friends) {
    if (matches(word, e.id, e.name)) users.push_back(searchRow(e.id, e.name, proto::CT_P2P, 0));
  }
  for (const auto& u : findableUsers()) {
    // A target already in the book was handled by the loop before, so it is left out here;
    // otherwise it would appear twice after being added.
    bool known = false;
    for (const BookEntry& e : s.friends) known = known || e.id == u.id;
    if (!known && matches(word, u.id, u.name)) {
      users.push_back(searchRow(u.id, u.name, proto::CT_P2P, 0));
    }
  }
  for (const BookEntry& e : s.groups) {
    if (matches(word, e.id, e.name)) groups.push_back(searchRow(e.id, e.name, proto::CT_GROUP, 0));
  }
  for (const auto& g : findableGroups()) {
    bool known = false;
    for (const BookEntry& e : s.groups) known = known || e.id == g.id;
    if (!known && matches(word, g.id, g.name)) {
      // Findable groups pass on their own flag, while known groups are sent with 0. Once joined,
      // 260001 therefore changes from 1 to 0 in the results.
      groups.push_back(searchRow(g.id, g.name, proto::CT_GROUP, g.alwaysAgree));
    }
  }
  for (const BookEntry& e : s.bots) {
    if (matches(word, e.id, e.name)) bots.push_back(searchRow(e.id, e.name, proto::CT_BOT, 0));
  }
  for (const auto& b : findableBots()) {
    bool known = false;
    for (const BookEntry& e : s.bots) known = known || e.id == b.id;
    if (!known && matches(word, b.id, b.name)) {
      bots.push_back(searchRow(b.id, b.name, proto::CT_BOT, 0));
    }
  }
  nlohmann::json sections = {{{"title", "用户"}, {"list", users}},
                             {{"title", "群聊"}, {"list", groups}},
                             {{"title", "机器人"}, {"list", bots}},
                             {{"title", "帖子"}, {"list", nullptr}}};
  return Reply{.body = jsonEnvelope({{"list", sections}}), .delay = kDemoSearchDelay};
}

}  // namespace

void installAddFriendDemo(StandinService& service) {
  DemoAddState& s = addState();
  s = DemoAddState{};
  s.book = std::make_unique<ContactsStandin>(service);
  s.book->setAddressBook(addressBookOf(s.friends, s.groups, s.bots));
  s.lookups = std::make_unique<AddFriendStandin>(service);
  s.lookups->setGroups(findableGroups());
  s.lookups->setBots(findableBots());
  // The lookup tables serve the search by ID; the detail records are stored separately, so a new
  // findable entry needs to reach both. Looping over the same tables keeps them in step.
  if (auto& info = demoAccount(kDemoUserId).info) {
    for (const auto& u : findableUsers()) {
      proto::User2 user;
      user.set_userid(u.id);
      user.set_nickname(u.name);
      user.set_avatarurl(demoAvatarUrl(u.id, u.name));
      user.mutable_attr()->set_introduction(u.introduction);
      info->putUser(user);
    }
    for (const auto& g : findableGroups()) {
      proto::Group group;
      group.set_groupid(g.id);
      group.set_name(g.name);
      group.set_avatarurl(g.avatarUrl);
      group.set_introduction(g.introduction);
      group.set_alwaysagree(g.alwaysAgree);
      group.set_headcount(36);
      info->putGroup(group);
    }
  }
  service.on("POST", kDemoApplyPath, &demoApply);
  service.onJson("GET", kDemoCategoryPath, demoCategories());
  service.on("POST", kDemoCreateGroupPath, &demoCreateGroup);
  service.on("POST", kDemoHomeSearchPath, &demoHomeSearch);
}

}  // namespace standin
