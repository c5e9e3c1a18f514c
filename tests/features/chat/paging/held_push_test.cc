// End to end through the push hub: while a located window is shown, pushed messages of that
// chat stay out of its list; the newest page brings them, and pushes go in again after it.
#include <gtest/gtest.h>

#include <chrono>

#include "app/nav/nav_state.h"
#include "core/async/manual_clock.h"
#include "features/chat/message_list.h"
#include "features/chat/message_paging.h"
#include "tests/features/chat/paging/paging_test_env.h"
#include "tests/features/conversations/push/push_env.h"
#include "tests/support/standin_messages.h"

namespace {

using namespace std::chrono_literals;

using pushtest::groupPush;

// Puts a real message list and its paging on top of the push fixture, so a push fired at the hub
// ends up in, or stays out of, the list the test reads.
class HeldPushTest : public pushtest::PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    core::deviceIdValue() = pagingtest::kDeviceId;
    messages_ = std::make_unique<standin::MessagesStandin>(service_);
    messages_->setNumberedHistory("g-1", 100);
    loadRows({pushtest::listed("g-1", proto::CT_GROUP, "产品组")});
    open("g-1");
    chat::installMessageListSlots();  // the real message lists in place of the recording ones
    container_->get(chat::chatScrollControllerProvider)
        ->set(std::make_shared<pagingtest::FakeScroll>());
  }
  void TearDown() override {
    // The paging was built on *container_, so it goes before the base fixture is torn down.
    paging_.reset();
    core::deviceIdValue().clear();
    PushTest::TearDown();
  }
  std::shared_ptr<chat::MessageListNotifier> messageList() {
    return container_->get(chat::messageListProvider, std::string("g-1"));
  }

  core::ScopedManualClock clock_;
  std::unique_ptr<standin::MessagesStandin> messages_;
  // This initializer dereferences container_ during construction, before SetUp runs, so the base
  // class must have created it by then.
  std::unique_ptr<chat::MessageListPaging> paging_ =
      std::make_unique<chat::MessageListPaging>(*container_);
};

TEST_F(HeldPushTest, PushesWaitOutsideALocatedWindowUntilTheNewestPage) {
  auto l = messageList();
  core::blockOn(l->fetchMessagesBySequence(proto::CT_GROUP, "g-1", 0));
  ASSERT_EQ(l->messages().front()->msgId, "m100");

  auto locate = paging_->locateMessage(50, "");
  auto launched = core::launch(std::move(locate));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return l->messages().front()->msgId == "m80"; }));
  // The window is already in the list, but the locate finishes only once the manual clock moves;
  // advancing before m80 showed could come too early for that wait.
  clock_.advance(100ms);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return launched.done(); }));
  ASSERT_EQ(container_->get(app::currentChatIdProvider)->get(), "g-1");

  messages_->append("g-1", standin::messageEntry("m101", 101));
  fire(groupPush(101));
  EXPECT_EQ(l->messages().front()->msgId, "m80");
  EXPECT_FALSE(l->containsMessage("m101"));
  EXPECT_EQ(standbyEvents_, 0);

  paging_->jumpToNewest();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return l->messages().front()->msgId == "m101"; }));
  // The id that marked the located window is empty again, so the next push is let in.
  EXPECT_EQ(container_->get(app::currentChatIdProvider)->get(), "");

  fire(groupPush(102));
  EXPECT_EQ(l->messages().front()->msgId, "m102");
  EXPECT_EQ(standbyEvents_, 1);
}

}  // namespace
