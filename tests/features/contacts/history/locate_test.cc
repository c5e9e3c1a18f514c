// "定位" in the history dialog over an open chat: the chat's list loads around the hit and
// shows it.
#include "core/async/launch.h"
#include "features/chat/message_list.h"
#include "features/chat/message_paging.h"
#include "tests/app/app_test_env.h"
#include "tests/features/chat/message_list_view/list_view_env.h"
#include "tests/support/standin_chat_search.h"
#include "tests/support/standin_messages.h"
#include "features/contacts/pages/chat_history_page.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace {

class HistoryLocateTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp here, before the base SetUp has run. TearDown is still called after
    // a skip, which is why it repeats the display check and returns early.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    core::saveSessionToken("token-locate");
    core::deviceIdValue() = "device-locate";
    messages_ = std::make_unique<standin::MessagesStandin>(*service_);
    // The hit is number 40 of 200, far from the newest messages, so finding it needs a load around
    // it and not just a scroll.
    messages_->setNumberedHistory("g1", 200);
    search_ = std::make_unique<standin::ChatSearchStandin>(*service_);
    search_->setHits("g1", {standin::chatSearchHit("m40", 40, 1, "消息 m40", 40000)});
    container_ = std::make_unique<core::Container>();
    row_.chatId = "g1";
    row_.chatType = proto::CT_GROUP;
    row_.conversationName = "g1";
    container_->get(conversations::currentChatProvider)
        ->setState(std::make_shared<conversations::ConversationItem>(row_));
    // The first page is loaded to the end before the window is built, so the view starts with rows
    // to show.
    core::blockOn(list()->fetchMessagesBySequence(proto::CT_GROUP, "g1", 0));
    window_ = std::make_unique<listviewtest::ListWindow>(*container_);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    window_.reset();
    container_.reset();
    testsupport::drainLoop();
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }
  std::shared_ptr<chat::MessageListNotifier> list() {
    return container_->get(chat::messageListProvider, std::string("g1"));
  }

  std::unique_ptr<standin::MessagesStandin> messages_;
  std::unique_ptr<standin::ChatSearchStandin> search_;
  std::unique_ptr<core::Container> container_;
  conversations::ConversationItem row_;
  std::unique_ptr<listviewtest::ListWindow> window_;
};

TEST_F(HistoryLocateTest, TheOpenChatScrollsToTheLocatedMessage) {
  // Without this check the test could pass with m40 on screen from the start and nothing located.
  ASSERT_FALSE(window_->rowTop("m40").has_value());
  auto route = contacts::showChatHistoryPage(*container_, window_->view(), row_);
  ASSERT_NE(route, nullptr);
  uitest::settle();
  auto* page = dynamic_cast<contacts::ChatHistoryPage*>(uitest::findWidget(
      *route->content(), [](Gtk::Widget& w) { return dynamic_cast<contacts::ChatHistoryPage*>(&w); }));
  ASSERT_NE(page, nullptr);
  page->entry().set_text("m40");
  page->entry().activate();
  // Results are null until the search has answered, so that is tested before the size. Exactly one
  // hit makes index 0 valid for locate().
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return page->search().results() && page->search().results()->size() == 1;
  }));
  page->locate(0);  // the dialog closes: the page is not touched again
  EXPECT_FALSE(route->isOpen());
  // The data is awaited before the view: a failure here means the load around the hit did not
  // bring m40, a failure below means the scroll did not reach it.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const auto& m = list()->messages();
    return std::any_of(m.begin(), m.end(), [](const auto& item) { return item->msgId == "m40"; });
  }));
  // The list animates to it: wait until the row is on screen.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    // Each poll drives a frame, so the scroll animation can advance while the test waits. The row
    // must then lie wholly inside the viewport: a top of 0 passes, a top of -1 fails, and so does
    // a bottom edge one pixel past the viewport's height.
    window_->frame();
    const auto top = window_->rowTop("m40");
    return window_->view().paging().locateIdle() && top && *top >= 0 &&
           *top + listviewtest::kRowHeight <= window_->viewportHeight();
  }));
}

}  // namespace
