// The member menu as one table: viewer rights x member level x muted x address book x
// blockFriends, the items in their order, and what each item stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/group.pb.h"
#include "features/groups/group_member_menu.h"

namespace {

// "@Ta|聊天|-|设置管理员|禁言>(10分钟,1小时,6小时,12小时,永久)|移出本群"
std::string describe(const std::vector<app::ContextMenuItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += "|";
    if (item.isSeparator()) {
      out += "-";
      continue;
    }
    out += item.label();
    if (item.hasSubmenu()) {
      out += ">(";
      for (std::size_t i = 0; i < item.items.size(); ++i) {
        out += (i ? "," : "") + item.items[i].label();
      }
      out += ")";
    }
  }
  return out;
}

proto::GroupMember member(int level, bool muted) {
  proto::GroupMember m;
  m.set_groupid("g1");
  m.mutable_user()->set_userid("u1");
  m.mutable_user()->set_nickname("小明");
  m.set_userlevel(level);
  m.set_isgagging(muted ? 9999999999 : 0);
  return m;
}

constexpr char kMutes[] = "禁言>(10分钟,1小时,6小时,12小时,永久)";

TEST(MemberMenu, ItemsByRightsLevelMuteAndAddressBook) {
  struct Case {
    bool manages;
    int level;
    bool muted;
    bool inBook;
    bool blockFriends;
    std::string items;
  };
  const std::string plainManaged = std::string("@Ta|聊天|-|设置管理员|") + kMutes + "|移出本群";
  const Case cases[] = {
      // A viewer without rights: only the mention and the friend item.
      {false, 0, false, true, false, "@Ta|聊天"},
      {false, 0, false, false, false, "@Ta|添加好友"},
      {false, 100, true, false, false, "@Ta|添加好友"},
      {false, 0, false, false, true, "@Ta"},
      {false, 2, false, true, true, "@Ta|聊天"},
      // A manager on a plain member.
      {true, 0, false, true, false, plainManaged},
      {true, 0, false, false, false, std::string("@Ta|添加好友|-|设置管理员|") + kMutes + "|移出本群"},
      {true, 0, false, false, true, std::string("@Ta|-|设置管理员|") + kMutes + "|移出本群"},
      {true, 0, true, true, false, "@Ta|聊天|-|设置管理员|取消禁言|移出本群"},
      // On an administrator: never the mute submenu or the removal.
      {true, 2, false, true, false, "@Ta|聊天|-|取消管理员"},
      {true, 2, true, false, false, "@Ta|添加好友|-|取消管理员|取消禁言"},
      // On the owner: no separator, no level actions; a muted owner can still be unmuted.
      {true, 100, false, true, false, "@Ta|聊天"},
      {true, 100, true, false, true, "@Ta|取消禁言"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manages " << c.manages << " level " << c.level
                                    << " muted " << c.muted << " inBook " << c.inBook
                                    << " block " << c.blockFriends);
    groups::MemberMenuContext context{c.manages, c.inBook, c.blockFriends};
    EXPECT_EQ(describe(groups::buildMemberMenu(member(c.level, c.muted), context, {})), c.items);
  }
}

TEST(MemberMenu, EachItemStandsForItsActionAndMuteLength) {
  std::vector<groups::MemberChoice> chosen;
  groups::MemberMenuContext context{true, false, false};
  auto items = groups::buildMemberMenu(member(0, false), context,
                                       [&](groups::MemberChoice c) { chosen.push_back(c); });
  for (const auto& item : items) {
    if (item.onTap) item.onTap();
    for (const auto& sub : item.items) sub.onTap();
  }
  using A = groups::MemberAction;
  const std::vector<std::pair<A, std::int64_t>> expected = {
      {A::mention, 0}, {A::addFriend, 0}, {A::makeAdmin, 0},    {A::mute, 600},
      {A::mute, 3600}, {A::mute, 21600},  {A::mute, 43200},     {A::mute, -1},
      {A::removeFromGroup, 0}};
  ASSERT_EQ(chosen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(chosen[i].action, expected[i].first) << i;
    EXPECT_EQ(chosen[i].seconds, expected[i].second) << i;
  }
}

}  // namespace
