// The chat page's side: locating a message, the located-window mark, paging while
// scrolling, the return to the newest messages, mention chips and the standby event.
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "features/chat/message_paging.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "tests/features/chat/paging/paging_test_env.h"

namespace {

using namespace std::chrono_literals;
using pagingtest::PagingTest;

// Every test starts with chat g1 open, its newest page loaded and a scroll controller attached.
// Rows run newest first, so front() is the newest message and back() the oldest, and index 0 is
// the newest end of the view.
class LocateTest : public PagingTest {
 protected:
  void SetUp() override {
    PagingTest::SetUp();
    // Message ids follow the sequence, m1 to m200, so a test can work out a window's edges from
    // its numbers: a page of 30 from the newest end is m200 down to m171.
    server_->setNumberedHistory("g1", 200);
    loadNewest("g1", proto::CT_GROUP);  // m200..m171
    openChat("g1", proto::CT_GROUP);
    scroll_ = attachScroll();
    paging_ = std::make_unique<chat::MessageListPaging>(*container_);
    paging_->subscribeBusEvents();
  }
  void TearDown() override {
    // The page object was built with a reference to the container, so it has to go before the base
    // class destroys that container.
    paging_.reset();
    PagingTest::TearDown();
  }
  // Locates and lets the page's 100 ms wait pass once the window is in.
  void locate(std::int64_t sequence, const std::string& msgId, const std::string& oldest) {
    // The request goes through the event bus, so this path also depends on subscribeBusEvents()
    // having run in SetUp.
    core::fireEvent(core::MsgLocationEvent{core::MsgLocationEvent::kName, sequence, msgId});
    // The wait is for the located message to be the oldest row, which holds only until the older
    // page joins behind it. The manual clock is advanced after that, so the page's own delay
    // cannot run out before the window is in.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !list()->messages().empty() && list()->messages().back()->msgId == oldest; }));
    clock_.advance(100ms);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return paging_->locateIdle(); }));
  }

  std::shared_ptr<pagingtest::FakeScroll> scroll_;
  std::unique_ptr<chat::MessageListPaging> paging_;
};

TEST_F(LocateTest, ALocatedQuoteShowsItsWindowMarksTheChatAndLoadsOlderContext) {
  // A failed message that exists only locally is put in first, to follow what happens to it when a
  // window replaces the newest page and when the newest page comes back.
  addFailedLocal(*list(), "failed");
  locate(-1, "m40", "m40");

  const auto around = server_->aroundRequests();
  ASSERT_EQ(around.size(), 1u);
  EXPECT_EQ(around[0].sequence(), -1);
  EXPECT_EQ(around[0].msgid(), "m40");
  EXPECT_EQ(around[0].aftersize(), 30);
  EXPECT_TRUE(around[0].has_beforesize());
  EXPECT_EQ(around[0].beforesize(), 0);
  EXPECT_EQ(service_->requestsTo("v1/msg/list-message-by-mid-seq")[0].header("device-id"),
            pagingtest::kDeviceId);
  // The view went to the oldest row of the window, the located message.
  ASSERT_EQ(scroll_->animations.size(), 1u);
  EXPECT_TRUE(scroll_->animations[0].byIndex);
  // The window holds m40 and the 30 messages after it, so its 31 rows run from m70 at index 0 to
  // m40 at index 30.
  EXPECT_EQ(scroll_->animations[0].offset, 30);
  EXPECT_EQ(scroll_->animations[0].duration, 50ms);
  EXPECT_EQ(scroll_->curves[0].x1, 0.42);
  EXPECT_EQ(scroll_->curves[0].x2, 0.58);
  EXPECT_EQ(marker(), "g1");
  // The page before the located message joined at the oldest end.
  const auto older = server_->olderRequests();
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].previousmsgid(), "m40");
  auto l = list();
  // The window m70..m40 is followed by the 30 messages before m40, m39 down to m10. The newest end
  // stays at m70 because the older page joins at the back.
  EXPECT_EQ(l->messages().front()->msgId, "m70");
  EXPECT_EQ(l->messages().back()->msgId, "m10");
  // The failed item has no place inside an old window, so the list keeps it apart and counts it
  // instead of showing it at the front.
  EXPECT_EQ(l->heldAsideCount(), 1u);
  EXPECT_FALSE(l->messages().front()->msgId == "failed");

  // Back to the newest: the failed item returns on top with its failure.
  paging_->jumpToNewest();
  EXPECT_EQ(marker(), "");
  // The newest page gives 30 rows and the returned failed item makes 31.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return l->messages().size() == 31; }));
  EXPECT_EQ(server_->bySeqRequests().back().sequence(), 0);
  const auto& top = l->messages().front();
  EXPECT_EQ(top->msgId, "failed");
  // The newest server message is 200, so the local item takes 201 and sorts above it.
  EXPECT_EQ(top->sequence, 201);
  EXPECT_EQ(top->sendStatus, core::MessageSendStatus::fail);
  EXPECT_TRUE(top->failInfo.has_value());
  EXPECT_EQ(l->messages()[1]->msgId, "m200");
  // The scroll back to offset 0 is checked after another 100 ms on the manual clock; without this
  // step the second animation might not have been recorded yet.
  clock_.advance(100ms);
  ASSERT_EQ(scroll_->animations.size(), 2u);
  EXPECT_FALSE(scroll_->animations[1].byIndex);
  EXPECT_EQ(scroll_->animations[1].offset, 0);
  EXPECT_EQ(scroll_->animations[1].duration, 10ms);
}

TEST_F(LocateTest, AWindowThatDoesNotScrollLeavesTheMarkAndAFailedLoadFreesTheLocate) {
  // An extent of 0 means that the rows fit the view and there is nothing to scroll. It is set
  // before the locate, because the mark is decided while the locate runs.
  scroll_->extent = 0;
  locate(150, "", "m150");
  EXPECT_EQ(marker(), "");
  EXPECT_EQ(server_->aroundRequests()[0].sequence(), 150);

  server_->setFailing(true);
  auto failing = paging_->locateMessage(20, "");
  // blockOn passes the failure on to the caller. The check after it matters more: a locate that
  // stayed busy after an error would keep later ones and the loading of older pages from running.
  EXPECT_ANY_THROW(core::blockOn(std::move(failing)));
  EXPECT_TRUE(paging_->locateIdle());
  // With no open chat nothing loads, and the page stays usable.
  server_->setFailing(false);
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  service_->clearRequests();
  core::blockOn(paging_->locateMessage(20, ""));
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_TRUE(paging_->locateIdle());
}

// Two mentions wait, 120 first and 90 last. The jump takes the last record, 90, removes it from
// the provider at once and leaves 120 for the next jump.
TEST_F(LocateTest, TheLatestMentionIsTakenFromTheEndOfTheRecords) {
  std::vector<proto::AtRecord> records(2);
  records[0].set_sequence(120);
  records[0].set_sourcenickname("李明");
  records[1].set_sequence(90);
  records[1].set_sourcenickname("王芳");
  container_->get(conversations::openChatAtRecordsProvider)->set(records);
  paging_->jumpToLatestMention();
  const auto left = container_->get(conversations::openChatAtRecordsProvider)->get();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].sequence(), 120);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return server_->aroundRequests().size() == 1; }));
  // A mention is located by its sequence alone, so the message id in the request stays empty.
  EXPECT_EQ(server_->aroundRequests()[0].sequence(), 90);
  EXPECT_EQ(server_->aroundRequests()[0].msgid(), "");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return list()->messages().back()->msgId == "m90"; }));
  clock_.advance(100ms);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return paging_->locateIdle(); }));
  EXPECT_EQ(marker(), "g1");
}

TEST_F(LocateTest, ScrollingNearTheOldestEndLoadsOneOlderPageAtATime) {
  scroll_->offsetValue = 2850;  // within 200 of the extent 3000
  // The second call comes before the loop has run, while the first load is still under way, and
  // must not send a second request. One page of 30 then brings the list from 30 to 60 rows.
  paging_->onMessageListScroll();
  paging_->onMessageListScroll();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return paging_->olderLoadIdle(); }));
  EXPECT_EQ(server_->olderRequests().size(), 1u);
  EXPECT_EQ(list()->messages().size(), 60u);

  // A failure frees the next try; the list is unchanged.
  server_->setFailing(true);
  paging_->onMessageListScroll();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return paging_->olderLoadIdle(); }));
  EXPECT_EQ(list()->messages().size(), 60u);
  server_->setFailing(false);
  paging_->onMessageListScroll();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return list()->messages().size() == 90; }));

  // Not while a locate runs, nor without a position.
  service_->clearRequests();
  // The handler is called directly, so the locate has begun before the next scroll call. The
  // offset is still 2850, near the oldest end, so the running locate is what holds the older page
  // back.
  paging_->onLocationEvent(core::MsgLocationEvent{core::MsgLocationEvent::kName, 100, ""});
  paging_->onMessageListScroll();
  scroll_->attached = false;
  paging_->onMessageListScroll();
  // The position is given back before the loop runs, so the locate itself can finish with an
  // attached view.
  scroll_->attached = true;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return server_->aroundRequests().size() == 1; }));
  // This is checked before the clock moves, because a locate loads an older page of its own later
  // and that request would be counted here.
  EXPECT_TRUE(server_->olderRequests().empty());
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return list()->messages().back()->msgId == "m100"; }));
  clock_.advance(100ms);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return paging_->locateIdle(); }));
}

TEST_F(LocateTest, AtTheNewestEndOfAWindowNewerPagesComeInAndTheViewStaysPut) {
  locate(100, "", "m100");  // m130..m70 after the older page
  ASSERT_EQ(marker(), "g1");
  scroll_->offsetValue = 0;
  scroll_->extent = 3000;
  paging_->onMessageListScroll();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !scroll_->frameCallbacks.empty(); }));
  const auto newer = server_->aroundRequests().back();
  // The newest row is m130, so the next page starts at 131. That message and 29 after it make 30
  // rows, up to m160.
  EXPECT_EQ(newer.sequence(), 131);
  EXPECT_EQ(newer.aftersize(), 29);
  EXPECT_EQ(newer.msgid(), "");
  EXPECT_EQ(list()->messages().front()->msgId, "m160");
  // The extent grows by hand, as a real layout would make it grow by the new rows. In the next
  // frame the page jumps by the growth, 4200 - 3000 = 1200, from offset 0, which keeps the same
  // messages in view.
  scroll_->extent = 4200;
  scroll_->runFrame();
  EXPECT_EQ(scroll_->jumps, (std::vector<double>{1200}));

  // Without the mark the newest end loads nothing.
  setMarker("");
  service_->clearRequests();
  paging_->onMessageListScroll();
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requests().empty());
}

// The list already ends at m200, so the request from 201 brings nothing. An empty page means the
// newest end is reached and the mark can go, but a mark naming g2 belongs to another chat and must
// stay.
TEST_F(LocateTest, AnEmptyNewerPageClearsTheMarkOnlyForItsOwnChat) {
  struct Case {
    const char* name;
    std::string markBefore;
    std::string markAfter;
  };
  const std::vector<Case> cases = {{"this chat", "g1", ""}, {"another chat", "g2", "g2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setMarker(c.markBefore);
    auto l = list();
    const auto before = ids(l->messages());
    core::blockOn(l->loadNewerMessages(proto::CT_GROUP, "g1"));  // nothing above m200
    EXPECT_EQ(server_->aroundRequests().back().sequence(), 201);
    EXPECT_EQ(marker(), c.markAfter);
    EXPECT_EQ(ids(l->messages()), before);
  }
}

TEST_F(LocateTest, TheStandbyEventAndTheScrollSlotsReachTheController) {
  // Two plain string events go over the bus and just one standby is expected, so the handler has
  // to compare the text and not merely the type.
  core::fireEvent(std::string(core::kMessageListStandby));
  core::fireEvent(std::string("eventPostCreate"));
  testsupport::drainLoop();
  EXPECT_EQ(scroll_->standbys, 1);

  chat::installMessageListSlots();
  auto& slots = conversations::chatSlots();
  EXPECT_TRUE(slots.chatScrollAttached(*container_));
  slots.jumpChatListToNewest(*container_);
  EXPECT_EQ(scroll_->jumps, (std::vector<double>{0}));
  scroll_->attached = false;
  EXPECT_FALSE(slots.chatScrollAttached(*container_));
  // A provider without a controller must read as not attached, and the jump after it must do
  // nothing instead of using the null pointer.
  container_->get(chat::chatScrollControllerProvider)->set(nullptr);
  EXPECT_FALSE(slots.chatScrollAttached(*container_));
  slots.jumpChatListToNewest(*container_);
  // The slots are global to the process, so they are emptied to keep later tests from calling into
  // this page's functions.
  conversations::chatSlots() = {};
}

}  // namespace
