// The message actions against the demo service that `make run` starts, through the client's
// own calls: the demo user recalls, edits and deletes own messages, recalls a batch, reads
// the long edit history and forwards a message into three chats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/proto/message.pb.h"
#include "features/chat/forwarding.h"
#include "features/chat/message_api.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace {

// Runs the client's message calls one at a time, each to its end with blockOn, and compares the
// answer with what the demo service then holds. The data is installed before the histories are
// fetched, and the session token and device id are set before any call. ownTexts and firstEdited
// choose messages by their state, so the tests do not depend on the ids in the demo data. Actions
// change the demo accounts themselves, which is why TearDown resets them.
constexpr char kDemoChat[] = "100001";

class DemoActions : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::installDemoData(service_);
    testsupport::useStandinApi(service_);
    core::saveSessionToken("token-demo-actions");
    // Goes out as the device-id header; the forward test reads it back from the recorded request.
    core::deviceIdValue() = "device-demo-actions";
    histories_ = standin::demoMessageHistories();
    // A fatal failure in SetUp keeps the test body from running, so the tests use histories_
    // without checking it again.
    ASSERT_NE(histories_, nullptr);
  }
  // The accounts live outside the fixture: without the reset, one test's recalls and edits would
  // show up in the next.
  void TearDown() override { standin::resetDemoAccounts(); }

  // The demo user's text messages of a chat, oldest first, none recalled or edited.
  std::vector<std::string> ownTexts(const std::string& chatId) {
    std::vector<std::string> out;
    histories_->forEachMessage([&](const std::string& id, const proto::MsgListResponseMsgItem& m) {
      // Only untouched messages qualify, so an action's effect cannot have been there before: an
      // edit of one of these must leave exactly one edit record.
      if (id == chatId && m.position() == "right" && m.isrecall() == 0 &&
          m.contenttype() == proto::CONTENT_TYPE_TEXT && m.edittime() == 0) {
        out.push_back(m.msgid());
      }
    });
    return out;
  }
  // Looks through every chat and keeps the first hit; found.empty() stops later edited messages
  // from replacing it.
  std::string firstEdited() {
    std::string found;
    histories_->forEachMessage([&](const std::string&, const proto::MsgListResponseMsgItem& m) {
      if (found.empty() && m.edittime() != 0) found = m.msgid();
    });
    return found;
  }
  // The text shown in the chat's conversation row. An empty result can mean an empty preview or a
  // chat without a row.
  std::string previewOf(const std::string& chatId) {
    for (const auto& e : standin::demoAccount(standin::kDemoUserId).conversations->conversations()) {
      if (e.chatid() == chatId) return e.conversationcontent();
    }
    return "";
  }

  standin::StandinService service_;
  // Borrowed from the demo data, not owned by the fixture.
  standin::MessagesStandin* histories_ = nullptr;
};

TEST_F(DemoActions, TheDemoUserActsOnOwnMessages) {
  // Picked before anything is edited: the edit of own[3] below makes that message a candidate as
  // well.
  const std::string longOne = firstEdited();
  ASSERT_FALSE(longOne.empty());
  const auto own = ownTexts(kDemoChat);
  // Each action uses up its own message: 0 is recalled, 1 and 2 are recalled as a batch, 3 is
  // edited and 4 is deleted.
  ASSERT_GE(own.size(), 5u);

  auto recalled = core::blockOn(chat::recallMsg(kDemoChat, own[0], proto::CT_P2P));
  EXPECT_EQ(recalled.header().code(), proto::CS_SUCCESS);
  EXPECT_NE(histories_->find(kDemoChat, own[0])->isrecall(), 0);

  auto batch = core::blockOn(chat::recallMsgBatch(kDemoChat, {own[1], own[2]}, proto::CT_P2P));
  EXPECT_EQ(batch.header().code(), proto::CS_SUCCESS);
  EXPECT_NE(histories_->find(kDemoChat, own[2])->isrecall(), 0);
  // A message the chat does not hold is refused.
  auto unknown = core::blockOn(chat::recallMsg(kDemoChat, "no-such-message", proto::CT_P2P));
  EXPECT_NE(unknown.header().code(), proto::CS_SUCCESS);

  // Works on a copy of the stored content and replaces only the text, so the other fields are sent
  // back unchanged.
  proto::Content content = histories_->find(kDemoChat, own[3])->content();
  content.set_text("改好的文字");
  auto edited = core::blockOn(
      chat::editMsg(own[3], proto::CT_P2P, kDemoChat, proto::CONTENT_TYPE_TEXT, content));
  EXPECT_EQ(edited.header().code(), proto::CS_SUCCESS);
  EXPECT_EQ(histories_->find(kDemoChat, own[3])->content().text(), "改好的文字");
  const auto records =
      nlohmann::json::parse(core::blockOn(chat::listEditRecords(own[3], 1)), nullptr, false);
  ASSERT_EQ(records["data"]["list"].size(), 1u);

  const auto deleted =
      nlohmann::json::parse(core::blockOn(chat::deleteMsg(kDemoChat, own[4], proto::CT_P2P)));
  // The JSON answers report success as code 1, unlike the CS_SUCCESS of the protobuf headers; a
  // missing code reads as 0 and fails here.
  EXPECT_EQ(deleted.value("code", 0), 1);
  // A deleted message is gone from the history, while a recalled one can still be found with
  // isrecall set.
  EXPECT_EQ(histories_->find(kDemoChat, own[4]), nullptr);

  // The demo's long history: 23 records in pages of 10.
  std::vector<std::size_t> pages;
  for (int page = 1; page <= 3; ++page) {
    const auto answer =
        nlohmann::json::parse(core::blockOn(chat::listEditRecords(longOne, page)), nullptr, false);
    pages.push_back(answer["data"]["list"].size());
  }
  EXPECT_EQ(pages, (std::vector<std::size_t>{10, 10, 3}));
}

TEST_F(DemoActions, AForwardReachesThreeChatsAndTheirRows) {
  const std::string source = ownTexts(kDemoChat).back();
  // One target for each chat type number: 1 one-to-one, 2 group, 3 bot.
  const std::vector<chat::ForwardTarget> to = {{"100002", 1}, {"200001", 2}, {"300001", 3}};
  std::vector<std::int64_t> before;
  // Read before sending, so that a rise of exactly one shows that each chat got the message once.
  for (const auto& t : to) before.push_back(histories_->nextSequence(t.chatId));
  const std::string text = histories_->find(kDemoChat, source)->content().text();

  const auto answer = nlohmann::json::parse(core::blockOn(chat::forwardMessage(source, 1, to)));
  EXPECT_EQ(answer.value("code", 0), 1);
  for (std::size_t i = 0; i < to.size(); ++i) {
    SCOPED_TRACE(to[i].chatId);
    EXPECT_EQ(histories_->nextSequence(to[i].chatId), before[i] + 1);
    EXPECT_EQ(previewOf(to[i].chatId), text);
  }
  EXPECT_EQ(service_.requestsTo("v1/msg/msg-forward").back().header("device-id"),
            "device-demo-actions");
}

}  // namespace
