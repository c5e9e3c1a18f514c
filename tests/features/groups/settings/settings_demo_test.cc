// The demo of `make run`: the demo owner's introduction, keyword, auto-delete period and
// message types reach the first group's information answer, its shop entry is served, and a
// remark name renames the friend's conversation row (the friend's own name once cleared).
#include <gtest/gtest.h>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/proto/common.pb.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/group.pb.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "features/chat/chat_info_api.h"
#include "features/contacts/pages/contact_remarks_page.h"
#include "features/groups/group_settings.h"
#include "features/groups/group_settings_api.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_codes.h"
#include "tests/support/demo_signed_in.h"

namespace {

// Checks the demo data from the client's side without any widgets: each test sends changes through
// the feature's API functions, then asks for the group or the conversation list again and compares
// what is served. Calls run to completion through core::blockOn, so a change has been answered
// before the next read starts.
constexpr char kOwnedGroup[] = "200001";
constexpr char kRemarkedFriend[] = "100002";

class SettingsDemoTest : public testsupport::DemoSignedInTest {
 protected:
  // Asks afresh on each call, so the copies taken before and after the edits are independent
  // answers.
  proto::Group group() {
    proto::GroupInfoRequest request;
    request.set_groupid(kOwnedGroup);
    return core::blockOn(
               core::ApiClient::instance().protobuf().postMessage<proto::GroupInfoResponse>(
                   "v1/group/info", request))
        .group();
  }
  std::string conversationName(const std::string& chatId) {
    const auto list = core::blockOn(
        core::ApiClient::instance().protobuf().postMessage<proto::ConversationListResponse>(
            "v1/conversation/list", proto::ConversationListRequest{}));
    for (const auto& row : list.conversations()) {
      if (row.chatid() == chatId) return row.conversationname();
    }
    // Keeps a missing row apart from a row whose name is empty, so a failed comparison tells which
    // it was.
    return "<none>";
  }
  // An answer that cannot be read counts as a failure, just like one that reports a refusal.
  static bool ok(const std::string& body) {
    auto answer = groups::readSettingAnswer(body);
    return answer && answer->ok();
  }

};

TEST_F(SettingsDemoTest, TheOwnersChangesAreServedBack) {
  proto::Group before = group();
  // The edits below are made as the group's owner, so the test stops here if the demo does not
  // give this user level 100.
  ASSERT_EQ(before.mylevel(), 100);
  // An edit carries name and avatar along with the introduction, so both are copied from the
  // served group; the avatar is compared again at the end to show that it was not wiped.
  chat::GroupEdit edit;
  edit.chatId = kOwnedGroup;
  edit.name = before.name();
  edit.introduction = "新的群简介";
  edit.avatarUrl = before.avatarurl();
  auto answer = core::blockOn(chat::editGroup(edit));
  // This answer is protobuf with its code in the header; the settings that follow answer in JSON
  // and are read through ok().
  EXPECT_EQ(answer.header().code(), proto::CS_SUCCESS);
  EXPECT_TRUE(ok(core::blockOn(groups::editGroupKeyword(kOwnedGroup, "栎桥"))));
  EXPECT_TRUE(ok(core::blockOn(groups::editAutoDeleteMessage(kOwnedGroup, 730))));
  EXPECT_TRUE(ok(core::blockOn(groups::setMsgTypeLimit(kOwnedGroup, "2,13"))));
  EXPECT_TRUE(ok(core::blockOn(groups::editMyGroupNickname(kOwnedGroup, "群主"))));
  const proto::Group after = group();
  EXPECT_EQ(after.introduction(), "新的群简介");
  EXPECT_EQ(after.avatarurl(), before.avatarurl());
  EXPECT_EQ(after.keyword(), "栎桥");
  EXPECT_EQ(after.autodeletemessage(), 730);
  EXPECT_EQ(after.msgtypelimit(), "2,13");
  EXPECT_EQ(after.mygroupnickname(), "群主");

  // The two groups are given different positions, so a constant answer could not pass both checks.
  EXPECT_EQ(groups::shopEntryPositionOf(core::blockOn(groups::getShopEntryStatus(kOwnedGroup))),
            1);
  EXPECT_EQ(groups::shopEntryPositionOf(core::blockOn(groups::getShopEntryStatus("200002"))), 2);
}

TEST_F(SettingsDemoTest, ARemarkNameRenamesTheFriendsConversation) {
  ASSERT_TRUE(ok(core::blockOn(contacts::saveUserRemarks(kRemarkedFriend, "芳芳", "", "[]"))));
  EXPECT_EQ(conversationName(kRemarkedFriend), "芳芳");
  // An empty remark name clears the remark, and the row falls back to the friend's own name.
  ASSERT_TRUE(ok(core::blockOn(contacts::saveUserRemarks(kRemarkedFriend, "", "", "[]"))));
  EXPECT_EQ(conversationName(kRemarkedFriend), "王芳");
}

}  // namespace
