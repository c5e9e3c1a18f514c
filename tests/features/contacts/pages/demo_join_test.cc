// The demo of `make run`: the header search finds the open group, joining it lists it in the
// address book and on top of the conversations, a new group is listed the same way, and the
// user who had added the demo user is a friend at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/group.pb.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "features/contacts/friend_apply.h"
#include "features/contacts/pages/add_target.h"
#include "features/contacts/pages/header_search.h"
#include "features/groups/api.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_codes.h"
#include "tests/support/demo_signed_in.h"

namespace {

// Walks search, apply and group creation through the contacts and groups calls against the demo
// data, and checks after each step what the service lists. bookIds() and firstConversation() send
// a new request on every call, so a check before and one after a join show what the join changed.
// Each call is waited for with core::blockOn, so its answer is in before the next step reads the
// lists; the steps of a test therefore depend on their order.
class DemoJoinTest : public testsupport::DemoSignedInTest {
 protected:
  std::vector<std::string> bookIds() {
    const auto book = core::blockOn(
        core::ApiClient::instance().protobuf().postMessage<proto::AddressBookResponse>(
            "v1/friend/address-book-list", proto::AddressBookRequest{}));
    std::vector<std::string> ids;
    // The book nests its entries in sections. They are flattened here, so has() finds an ID
    // whichever section holds it, but can't tell a friend from a group.
    for (const auto& item : book.list()) {
      for (const auto& entry : item.list()) ids.push_back(entry.id());
    }
    return ids;
  }
  std::string firstConversation() {
    const auto list = core::blockOn(
        core::ApiClient::instance().protobuf().postMessage<proto::ConversationListResponse>(
            "v1/conversation/list", proto::ConversationListRequest{}));
    // An empty list gives "" instead of reading element 0, so a comparison with a real ID fails
    // cleanly.
    return list.conversations_size() ? list.conversations(0).chatid() : "";
  }
  static bool has(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

};

TEST_F(DemoJoinTest, TheSearchedOpenGroupIsJoinedAndListed) {
  const std::string found = core::blockOn(contacts::homeSearch("骑行", core::CancelToken::none()));
  const auto sections = contacts::homeSearchSections(core::parseJson(found));
  ASSERT_TRUE(sections);
  ASSERT_EQ(sections->size(), 3u) << "the null list is left out";
  // This has to stop the test: front() on an empty list, two lines on, would be undefined.
  ASSERT_EQ(sections->at(1).list.size(), 1u);
  const nlohmann::json group = sections->at(1).list.front();
  EXPECT_EQ(contacts::searchResultId(group), "260001");
  // Without this check the later EXPECT_TRUE would also pass for a group that was listed all
  // along.
  EXPECT_FALSE(has(bookIds(), "260001"));

  const std::string answer =
      core::blockOn(contacts::sendFriendApply("260001", proto::CT_GROUP, ""));
  // The 1 is the alwaysAgree flag. For a group, a chat to open comes only from that flag together
  // with the joined message in the answer.
  const auto outcome = contacts::searchApplyOutcome(proto::CT_GROUP, 1, "260001", answer);
  EXPECT_EQ(outcome.openChatId, "260001");
  EXPECT_TRUE(has(bookIds(), "260001"));
  EXPECT_EQ(firstConversation(), "260001");

  // The passphrase of one group is another group's ID.
  const auto both = core::blockOn(contacts::lookupAddTarget(proto::CT_GROUP, "260001"));
  EXPECT_EQ(contacts::addTargetViewOf(both.info), contacts::AddTargetView::list);
  EXPECT_EQ(contacts::infoText(both.info, "id_keyword"), "260002");
}

TEST_F(DemoJoinTest, ANewGroupAndAUserWhoAddedUsAreListedAtOnce) {
  const auto created =
      core::blockOn(groups::createGroup("周末爬山", "一起爬山", "", "兴趣爱好-旅行", 104));
  ASSERT_EQ(created.header().code(), proto::CS_SUCCESS);
  EXPECT_TRUE(has(bookIds(), created.groupid()));
  EXPECT_EQ(firstConversation(), created.groupid());

  // A plain request to a user leaves openChatId empty, so a filled one shows that the answer
  // reported a friendship made at once.
  const std::string answer = core::blockOn(contacts::sendFriendApply("100050", proto::CT_P2P, ""));
  EXPECT_EQ(contacts::searchApplyOutcome(proto::CT_P2P, 0, "100050", answer).openChatId, "100050");
  EXPECT_TRUE(has(bookIds(), "100050"));
  const std::string refused = core::blockOn(contacts::sendFriendApply("100060", proto::CT_P2P, ""));
  // The default of -1 keeps an answer without a code from passing as a refusal, whose code is 0.
  EXPECT_EQ(core::parseJson(refused).value("code", -1), 0);
}

}  // namespace
