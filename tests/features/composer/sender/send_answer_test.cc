// What the service's answer does to the sent item and the conversation preview.
#include <algorithm>

#include "app/nav/session_reset.h"
#include "features/composer/send_install.h"
#include "tests/features/composer/sender/sender_test_env.h"

namespace sendertest {
namespace {

// The sequence is preset to 500, so the check on the item can only pass if the service's number
// has replaced the one the local echo started with.
TEST_F(SenderTest, SuccessMarksTheItemWithTheServicesSequenceAndUpdatesThePreview) {
  send_->setNextSequence("g1", 500);
  const std::string id = sendText("g1", "你好");
  ASSERT_TRUE(waitSettled("g1", id));

  auto sent = item("g1", id);
  EXPECT_EQ(sent->sendStatus, core::MessageSendStatus::success);
  EXPECT_EQ(sent->sequence, 500);
  EXPECT_FALSE(sent->failInfo.has_value());
  // The preview is the sender's nickname, a colon and the text, not the text alone.
  EXPECT_EQ(preview("g1"), std::string(kMyName) + ":你好");
  EXPECT_TRUE(toastTexts().empty());
}

// A refused send has to leave enough behind to repeat it: failInfo holds the arguments of the
// call, next to the failed item that stays in the list. The conversation row must still show
// kOldPreview, since nothing was delivered.
TEST_F(SenderTest, RefusalShowsTheServicesMessageMarksFailedAndKeepsThePreview) {
  send_->refuse(proto::CS_NETWORK_ERROR, "你已被禁言");
  proto::Instruction chosen;
  chosen.set_id(9);
  chosen.set_name("总结");
  proto::User1 mention;
  mention.set_userid("a");
  mention.set_nickname("阿强");
  composer::QuotedMessage quote;
  quote.msgId = "q1";
  quote.preview = "阿强: 嗯";
  sender().sendTextMessage("@阿强(a) 好", proto::CT_GROUP, "g1", chosen, {mention, mention},
                           proto::CONTENT_TYPE_TEXT, quote);
  const std::string id = newest("g1")->msgId;
  ASSERT_TRUE(waitSettled("g1", id));

  auto failed = item("g1", id);
  EXPECT_EQ(failed->sendStatus, core::MessageSendStatus::fail);
  EXPECT_EQ(failed->content.text(), "@阿强(a) 好");
  ASSERT_TRUE(failed->failInfo.has_value());
  const core::SendFailInfo& info = *failed->failInfo;
  EXPECT_EQ(info.text, "@阿强(a) 好");
  EXPECT_EQ(info.chatId, "g1");
  EXPECT_EQ(info.chatType, proto::CT_GROUP);
  EXPECT_EQ(info.instruction->id(), 9);
  // The same user was passed twice and both entries are kept here. Duplicates are dropped only in
  // the list of ids that goes into the request.
  ASSERT_EQ(info.mentions->size(), 2u);
  EXPECT_EQ((*info.mentions)[0].userid(), "a");
  EXPECT_EQ((*info.mentions)[0].nickname(), "");  // only the id is kept
  EXPECT_EQ(info.contentType, proto::CONTENT_TYPE_TEXT);
  EXPECT_EQ(info.quotedMessage->msgId, "q1");
  EXPECT_EQ(preview("g1"), kOldPreview);
  // toasts_ is null without a display and toastTexts() is then empty, so the comparison would fail
  // there.
  if (toasts_) {
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"你已被禁言"});
  }
}

TEST_F(SenderTest, NetworkFailuresShowTheNetworkTextAndMarkFailed) {
  struct Case {
    const char* name;
    std::function<void(standin::SendStandin&)> script;
  };
  const std::vector<Case> cases = {
      {"HTTP error", [](standin::SendStandin& s) { s.setHttpStatus(500); }},
      // A refusal without a message says nothing in a toast; the network text stands in.
      {"refusal without message",
       [](standin::SendStandin& s) { s.refuse(proto::CS_NETWORK_ERROR, ""); }},
  };
  // The cases share one fixture and therefore one service, so each has to undo its script before
  // the next one runs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(*send_);
    const std::string id = sendText("g1", c.name);
    ASSERT_TRUE(waitSettled("g1", id));
    EXPECT_EQ(item("g1", id)->sendStatus, core::MessageSendStatus::fail);
    EXPECT_EQ(preview("g1"), kOldPreview);
    if (toasts_) {
      // The toasts of earlier cases are still up under the manual clock, so only the last one
      // belongs to this case. back() also needs a toast to exist, which the check of toasts_
      // ensures.
      EXPECT_EQ(toastTexts().back(), composer::kSendNetworkError);
    }
    // Both settings are put back whichever of them the case changed. A leftover status 500 would
    // make the next case fail for the wrong reason.
    send_->setHttpStatus(200);
    send_->accept();
  }
}

TEST_F(SenderTest, AnswersInReverseOrderLandOnTheirOwnItems) {
  send_->setNextSequence("g1", 70);
  // The first message's answer is held back until well after the second's.
  send_->setDelay([](const proto::MsgSendRequest& r) {
    return r.content().text() == "第一条" ? std::chrono::milliseconds(1500)
                                          : std::chrono::milliseconds(0);
  });
  std::vector<std::string> settledOrder;
  const std::string first = sendText("g1", "第一条");
  const std::string second = sendText("g1", "第二条");
  // Attached after both sends but before waitSettled() runs the loop that brings the answers in.
  // The list can notify many times, so an id is added only the first time it is seen with a
  // status.
  auto sub = list("g1")->listen([&](const chat::MessageList& messages) {
    for (const auto& m : messages) {
      if (m->sendStatus &&
          std::find(settledOrder.begin(), settledOrder.end(), m->msgId) == settledOrder.end()) {
        settledOrder.push_back(m->msgId);
      }
    }
  });
  ASSERT_TRUE(waitSettled("g1", first));
  ASSERT_TRUE(waitSettled("g1", second));

  EXPECT_EQ(settledOrder, (std::vector<std::string>{second, first}));
  // The stand-in numbers the requests as they arrive, which may differ from the send order.
  ASSERT_EQ(send_->requests().size(), 2u);
  // Goes by arrival, not by send order: the request at index k got sequence 70 + k, and its msgid
  // leads to the item that must carry that number. Mixed-up answers would swap 70 and 71.
  for (int k = 0; k < 2; ++k) {
    auto sent = item("g1", send_->requests()[k].msgid());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->sendStatus, core::MessageSendStatus::success);
    EXPECT_EQ(sent->sequence, 70 + k);
  }
}

TEST_F(SenderTest, AnAnswerForAnItemThatIsGoneChangesNothing) {
  send_->refuse(proto::CS_NETWORK_ERROR, "失败了");
  const std::string id = sendText("g1", "很快就没了");
  // Removed before the loop runs, so the refusal comes back for an msgId that the list no longer
  // holds.
  list("g1")->removeMessage(id);
  ASSERT_TRUE(waitRequests(1));
  // The toast is the sign that the answer has been handled, as there is no item left to wait for.
  // Without a display no toast can appear, so the result of this wait is not asserted.
  testsupport::runLoopUntil([&] { return !toastTexts().empty(); });
  testsupport::drainLoop();
  EXPECT_FALSE(item("g1", id));
  EXPECT_TRUE(list("g1")->messages().empty());
}

TEST_F(SenderTest, SignOutResetsTheChosenInstruction) {
  static bool installed = false;
  // The static flag keeps the installation to one per process, even when the test is repeated.
  if (!installed) composer::installMessageSender();
  installed = true;
  proto::Instruction chosen;
  chosen.set_id(11);
  chosen.set_name("翻译");
  container_->get(composer::selectedInstructionProvider)->set(chosen);

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));

  // Id 0 and an empty name are the protobuf defaults, which is how "no instruction chosen" looks.
  EXPECT_EQ(container_->get(composer::selectedInstructionProvider)->get().id(), 0);
  EXPECT_EQ(container_->get(composer::selectedInstructionProvider)->get().name(), "");
}

}  // namespace
}  // namespace sendertest
