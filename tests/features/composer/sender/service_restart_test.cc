// A text sent while the service is down fails, and "重新发送" delivers it once it is back.
#include "tests/features/composer/sender/sender_test_env.h"

namespace sendertest {
namespace {

TEST_F(SenderTest, FailsWhileTheServiceIsStoppedAndResendsAfterItIsBack) {
  const int port = service_->port();
  send_.reset();
  conversations_.reset();
  service_.reset();  // stopped: connections are refused

  const std::string id = sendText("g1", "服务停了");
  ASSERT_TRUE(waitSettled("g1", id));
  auto failed = item("g1", id);
  EXPECT_EQ(failed->sendStatus, core::MessageSendStatus::fail);
  if (toasts_) {
    EXPECT_EQ(toastTexts(), std::vector<std::string>{composer::kSendNetworkError});
  }

  service_ = std::make_unique<standin::StandinService>(port);
  startServices();
  send_->setNextSequence("g1", 42);
  sender().resendMessage(*failed, 0);

  // The failed bubble is gone and the text goes again as a new message.
  EXPECT_FALSE(item("g1", id));
  auto again = newest("g1");
  ASSERT_TRUE(again);
  EXPECT_NE(again->msgId, id);
  EXPECT_EQ(again->content.text(), "服务停了");
  ASSERT_TRUE(waitSettled("g1", again->msgId));
  EXPECT_EQ(item("g1", again->msgId)->sendStatus, core::MessageSendStatus::success);
  EXPECT_EQ(item("g1", again->msgId)->sequence, 42);
  ASSERT_EQ(send_->requests().size(), 1u);
  EXPECT_EQ(send_->requests()[0].msgid(), again->msgId);
}

}  // namespace
}  // namespace sendertest
