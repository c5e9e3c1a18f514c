// Pushed messages through the real push hub into the open chat's list on screen: scrolled up
// 6 px or more the rows on screen stay where they were; at 5 or less the new message shows.
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "features/chat/install.h"
#include "features/chat/message_list.h"
#include "tests/features/chat/message_list_view/list_view_env.h"
#include "tests/features/conversations/push/push_env.h"
#include "tests/support/standin_messages.h"

namespace {

using pushtest::groupPush;

class StandByTest : public pushtest::PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    core::deviceIdValue() = "device-standby";
    messages_ = std::make_unique<standin::MessagesStandin>(service_);
    messages_->setNumberedHistory("g-1", 30);
    loadRows({pushtest::listed("g-1", proto::CT_GROUP, "产品组")});
    chat::install();  // the real message lists and the hub's stand-by slot
    open("g-1");
    auto list = container_->get(chat::messageListProvider, std::string("g-1"));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return list->messages().size() == 30; }));
    window_ = std::make_unique<listviewtest::ListWindow>(*container_);
  }
  void TearDown() override {
    window_.reset();
    core::deviceIdValue().clear();
    PushTest::TearDown();
  }

  std::unique_ptr<standin::MessagesStandin> messages_;
  std::unique_ptr<listviewtest::ListWindow> window_;
};

TEST_F(StandByTest, APushKeepsTheRowsOnScreenStillUnlessTheListIsWithinFivePixelsOfTheNewest) {
  struct Case {
    double offset;
    bool showsNewest;
  };
  const Case cases[] = {{0, true}, {3, true}, {5, true}, {6, false}, {40, false}, {333, false}};
  std::int64_t sequence = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset));
    auto& w = *window_;
    w.scrollTo(c.offset);
    ASSERT_EQ(w.list().offset(), c.offset);
    // The row at the bottom edge of the viewport.
    const int bottom = w.list().visibleRange().first;
    const std::string watched = w.view().model().messages()[bottom]->msgId;
    const auto before = w.rowTop(watched);
    ASSERT_TRUE(before.has_value());

    ++sequence;
    fire(groupPush(sequence));
    w.settle();
    const std::string pushed = "m" + std::to_string(sequence);
    ASSERT_EQ(w.view().model().messages()[0]->msgId, pushed);
    if (c.showsNewest) {
      EXPECT_EQ(w.list().offset(), 0);
      const auto top = w.rowTop(pushed);
      ASSERT_TRUE(top.has_value());
      EXPECT_EQ(*top + listviewtest::kRowHeight, w.viewportHeight());
    } else {
      EXPECT_EQ(w.rowTop(watched), before);
      EXPECT_EQ(w.list().offset(), c.offset + listviewtest::kRowHeight);
      EXPECT_FALSE(w.rowTop(pushed).has_value() && *w.rowTop(pushed) < w.viewportHeight());
    }
  }
  // Each push also went out on the bus for other listeners.
  EXPECT_EQ(standbyEvents_, 6);
}

}  // namespace
