// The demo of `make run`: the owned group's 40 tags come in their order, a new tag can be
// made, attached to a member and moved to the top, and that member's messages carry it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "features/groups/group_tags.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_signed_in.h"
#include "tests/support/standin_messages.h"

namespace {

// The demo's chat id and its group id are the same text, so this one constant serves both the tag
// calls and the filter on message histories.
constexpr char kTagGroup[] = "200001";

class GroupTagsDemoTest : public testsupport::DemoSignedInTest {
 protected:
  // Reads pages from 1 upwards until one holds fewer rows than kGroupTagPageSize. With 15 to a
  // page, 40 tags take three requests of 15, 15 and 10 rows; a total that divides evenly costs one
  // more request, for an empty page. An unreadable answer fails the test and returns what was
  // gathered so far.
  std::vector<groups::GroupTag> listAll() {
    std::vector<groups::GroupTag> all;
    for (int page = 1;; ++page) {
      auto tags = groups::readGroupTagList(core::blockOn(groups::listGroupTags(kTagGroup, page, "")));
      EXPECT_TRUE(tags.has_value());
      if (!tags) break;
      all.insert(all.end(), tags->begin(), tags->end());
      if (tags->size() < static_cast<std::size_t>(groups::kGroupTagPageSize)) break;
    }
    return all;
  }
  // The third argument stops parse from throwing on bad JSON. An object without a code gives -99,
  // which differs from both the 1 and the -1 compared below.
  static int code(const std::string& body) {
    return nlohmann::json::parse(body, nullptr, false).value("code", -99);
  }
};

TEST_F(GroupTagsDemoTest, ANewTagIsAttachedMovedUpAndShownOnTheMembersMessages) {
  std::vector<groups::GroupTag> tags = listAll();
  ASSERT_EQ(tags.size(), 40u);
  EXPECT_EQ(tags[0].tag, "活跃");
  int odd = 0;
  // Each comparison yields a bool, so a tag adds at most 1 however its colour is odd.
  for (const auto& t : tags) odd += t.color.empty() || t.color == "#80FF0000" || t.color == "#FFF";
  EXPECT_GT(odd, 0);

  EXPECT_EQ(code(core::blockOn(groups::createGroupTag(kTagGroup, "队长", "#F44336", "带队"))), 1);
  tags = listAll();
  ASSERT_EQ(tags.size(), 41u);
  ASSERT_EQ(tags.back().tag, "队长");
  // The id is taken from the list, where the new tag stands last until it is sorted.
  const std::int64_t id = tags.back().id;

  // Someone who writes in the group carries it.
  std::string sender;
  standin::demoMessageHistories()->forEachMessage(
      [&](const std::string& chatId, const proto::MsgListResponseMsgItem& m) {
        // The empty check keeps the first match, as the walk has no early exit.
        if (sender.empty() && chatId == kTagGroup && m.sender().senderid() != standin::kDemoUserId)
          sender = m.sender().senderid();
      });
  ASSERT_FALSE(sender.empty());
  EXPECT_NE(code(core::blockOn(groups::relateTagMember(sender, id))), -1);
  const auto members = core::blockOn(groups::listTagGroupMembers(kTagGroup, id, 1));
  ASSERT_EQ(members.members_size(), 1);
  EXPECT_EQ(members.members(0).user().userid(), sender);

  // The new tag goes first and the other 40 follow in their order; stopping at end() - 1 keeps it
  // from being listed twice.
  std::vector<groups::GroupTag> order = {tags.back()};
  order.insert(order.end(), tags.begin(), tags.end() - 1);
  EXPECT_EQ(code(core::blockOn(groups::sortGroupTags(groups::groupTagSortText(kTagGroup, order),
                                                    kTagGroup))),
            1);
  EXPECT_EQ(listAll().front().tag, "队长");

  bool carried = false;
  standin::demoMessageHistories()->forEachMessage(
      [&](const std::string& chatId, const proto::MsgListResponseMsgItem& m) {
        if (chatId != kTagGroup || m.sender().senderid() != sender) return;
        bool has = false;
        for (const auto& t : m.sender().taggroups()) has = has || (t.id() == id && t.tag() == "队长");
        carried = has;
        // Checked on every message of the sender, so one message without the tag fails and is
        // named by its id.
        EXPECT_TRUE(has) << m.msgid();
      });
  // Without this the test would pass when the walk met no message of the sender, since the check
  // inside would not have run.
  EXPECT_TRUE(carried);
}

}  // namespace
