// The member management of the demo groups that `make run` shows: the demo user owns
// "栎桥产品讨论组" (10,000 members, some of them its friends, administrators and muted
// members among them); "前端技术交流" has 50 members and "家庭群" 30. Searches are held
// back the shorter their text, so typing answers out of order. An invited bot joins the
// group's bots, a transfer changes the group's record, and a few address-book bots are of
// typ 1 (never offered for invitation).
#include <chrono>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_chat_info_state.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_group_manage.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kBigGroup[] = "200001";
constexpr char kFiftyGroup[] = "200003";
constexpr char kThirtyGroup[] = "200004";
constexpr int kBigGroupSize = 10000;
constexpr int kFiftyGroupSize = 50;
constexpr int kThirtyGroupSize = 30;
constexpr int kDemoFriendMembers = 12;
constexpr int kOwnerRank = 100;
constexpr int kAdminRank = 2;
constexpr std::int64_t kDemoMutedUntil = 9999999999;

const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高"};
const char* const kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇", "军",
                                   "杰", "涛", "明", "超", "霞", "平", "刚", "丽", "强", "鹏"};
const char* const kLatinNames[] = {"Alice", "Abby", "Aaron", "Bob", "Cathy", "David",
                                   "Emma", "Frank", "Grace", "Henry"};

std::string demoMemberName(int i) {
  if (i % 7 == 3) return std::string(kLatinNames[i % 10]) + " " + std::to_string(i);
  return std::string(kSurnames[i % 20]) + kGivenNames[(i / 20) % 20] + std::to_string(i);
}

std::vector<proto::GroupMember> demoMembers(const std::string& groupId, int size, bool owned) {
  std::vector<proto::GroupMember> list;
  list.reserve(static_cast<std::size_t>(size));
  const auto& friends = demoFriends();
  for (int i = 0; i < size; ++i) {
    std::string userId;
    std::string name;
    int level = 0;
    if (i == 0) {
      userId = owned ? kDemoUserId : friends[0].id;
      name = owned ? kDemoUserName : friends[0].name;
      level = kOwnerRank;
    } else if (i <= kDemoFriendMembers && static_cast<std::size_t>(i) < friends.size()) {
      userId = friends[static_cast<std::size_t>(i)].id;  // in the demo user's address book
      name = friends[static_cast<std::size_t>(i)].name;
    } else {
      userId = std::to_string(500000 + i);
      name = demoMemberName(i);
    }
    if (i == 1 || i == 2) level = kAdminRank;
    proto::GroupMember m = groupMember(groupId, userId, name, level);
    m.mutable_user()->set_avatarurl(demoAvatarUrl(userId, name));
    m.mutable_user()->set_isvip(i % 9 == 4 ? 1 : 0);
    if (i % 17 == 5 || i == 2) m.set_isgagging(kDemoMutedUntil);
    list.push_back(std::move(m));
  }
  return list;
}

// A shorter text waits longer, so "a" is answered after "ab".
std::chrono::milliseconds demoSearchDelay(const std::string& keyword, int) {
  if (keyword.empty()) return std::chrono::milliseconds(0);
  const auto length = static_cast<long>(keyword.size());
  return std::chrono::milliseconds(std::max(60L, 500L - 150L * length));
}

}  // namespace

void installGroupManageDemo(StandinService& service, GroupMembersStandin& members) {
  members.putMembers(kBigGroup, demoMembers(kBigGroup, kBigGroupSize, true));
  members.putMembers(kFiftyGroup, demoMembers(kFiftyGroup, kFiftyGroupSize, false));
  members.putMembers(kThirtyGroup, demoMembers(kThirtyGroup, kThirtyGroupSize, false));
  members.setDelay(demoSearchDelay);

  GroupManageStandin manage(service, members.editor());
  const StandinService* served = &service;
  manage.setOnBotInvited([served](const std::string& groupId, const std::string& botId) {
    proto::Bot bot;
    bot.set_botid(botId);
    for (const auto& entry : demoBots()) {
      if (entry.id == botId) bot.set_botname(entry.name);
    }
    bot.set_botavatar(demoAvatarUrl(botId, bot.botname()));
    addComposerGroupBot(*served, groupId, bot);
  });
  manage.setOnTransferred([](const std::string& groupId, const std::string&) {
    auto& info = demoAccount(kDemoUserId).info;
    if (!info) return;
    auto& groups = info->state()->groups;
    if (auto it = groups.find(groupId); it != groups.end()) it->second.set_mylevel(0);
  });

  if (ContactsStandin* contacts = demoContactsStandin()) {
    const auto& bots = demoBots();
    // "新闻早报" and "快递查询" are notice bots of typ 1: never invited into a group.
    for (const auto& bot : bots) {
      if (bot.name == "新闻早报" || bot.name == "快递查询") contacts->setEntryDetails(bot.id, "", 1);
    }
  }
}

}  // namespace standin
