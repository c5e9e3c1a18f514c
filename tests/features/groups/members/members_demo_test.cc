// The demo of `make run`: the owned group lists 10,000 members 50 a page, the groups of 50
// and 30 end where they should, a mute and a promotion are listed back, an invited bot joins
// the group's bots, and a transfer leaves the demo user a plain member of the group.
#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/proto/group.pb.h"
#include "features/chat/group_bots.h"
#include "features/groups/group_members_api.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_signed_in.h"
#include "tests/support/loop.h"

namespace {

// Runs the member calls one after another as the signed-in demo user, with no page involved,
// blocking on each and reading its effect back through a further request. The steps share one
// target member, who is muted, promoted and at last made owner. The transfer has to stay the last
// change, since it takes the demo user's own level down to 0.
constexpr char kOwnedGroup[] = "200001";

class MembersDemoTest : public testsupport::DemoSignedInTest {
 protected:
  proto::GroupMemberListResponse page(const std::string& groupId, int n,
                                      const std::string& keyword = "") {
    return core::blockOn(groups::listGroupMembersPage(groupId, keyword, n));
  }
  // The result points into the list passed in, so that list must be kept in a variable for as long
  // as the pointer is used; null means the user is not on that page.
  const proto::GroupMember* find(const proto::GroupMemberListResponse& list,
                                 const std::string& userId) {
    for (const auto& m : list.members()) {
      if (m.user().userid() == userId) return &m;
    }
    return nullptr;
  }
};

TEST_F(MembersDemoTest, TheOwnerManagesTheBigGroupAndHandsItOn) {
  const auto first = page(kOwnedGroup, 1);
  ASSERT_EQ(first.members_size(), 50);
  EXPECT_EQ(first.memberstotal(), 10000);
  EXPECT_EQ(first.members(0).user().userid(), standin::kDemoUserId);
  EXPECT_EQ(first.members(0).userlevel(), 100);
  EXPECT_EQ(page(kOwnedGroup, 200).members_size(), 50);
  // 10,000 members at 50 a page fill exactly 200 pages, so 201 is the first empty one.
  EXPECT_EQ(page(kOwnedGroup, 201).members_size(), 0);
  EXPECT_EQ(page("200003", 1).members_size(), 50);
  EXPECT_EQ(page("200003", 2).members_size(), 0);
  EXPECT_EQ(page("200004", 1).members_size(), 30);

  // Taken from page 1, so that reading page 1 again after each change finds the same member.
  const std::string target = first.members(20).user().userid();
  auto accepted = [](const std::string& body) {
    // An answer that cannot be read counts as not accepted, just like one marked failed.
    auto answer = groups::readMemberAnswer(body);
    return answer && !answer->failed;
  };
  EXPECT_TRUE(accepted(core::blockOn(groups::gagGroupMember(kOwnedGroup, target, 600))));
  EXPECT_TRUE(accepted(core::blockOn(groups::setGroupMemberLevel(kOwnedGroup, target, 2))));
  const auto after = page(kOwnedGroup, 1);
  const proto::GroupMember* changed = find(after, target);
  ASSERT_NE(changed, nullptr);
  EXPECT_GT(changed->isgagging(), 0);
  EXPECT_EQ(changed->userlevel(), 2);
  const auto admins = core::blockOn(groups::listGroupManagers(kOwnedGroup));
  EXPECT_TRUE(find(admins, target));

  EXPECT_TRUE(accepted(core::blockOn(groups::inviteToGroup("300006", proto::CT_BOT, kOwnedGroup))));
  const auto bots = core::blockOn(chat::getGroupBots(kOwnedGroup));
  bool joined = false;
  for (const auto& bot : bots.bot()) joined = joined || bot.botid() == "300006";
  EXPECT_TRUE(joined);

  EXPECT_TRUE(accepted(core::blockOn(groups::transferGroup(kOwnedGroup, target))));
  proto::GroupInfoRequest request;
  request.set_groupid(kOwnedGroup);
  // The handover is checked from both sides: the group record gives the demo user's own level, the
  // member list the target's 100.
  const auto info = core::blockOn(
      core::ApiClient::instance().protobuf().postMessage<proto::GroupInfoResponse>("v1/group/info",
                                                                                   request));
  EXPECT_EQ(info.group().mylevel(), 0);
  const auto handed = page(kOwnedGroup, 1);
  ASSERT_NE(find(handed, target), nullptr);
  EXPECT_EQ(find(handed, target)->userlevel(), 100);
}

}  // namespace
