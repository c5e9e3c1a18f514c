// The one real page on the registry: the chat feature's messages page, kept across tab
// switches with its open chat, and gone with the sign-out.
#include <gtkmm.h>

#include "app/home/home_frame.h"
#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "features/chat/install.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/current_chat.h"
#include "tests/app/home_test_env.h"
#include "tests/support/demo_data.h"
#include "tests/ui/support/freed_watch.h"

namespace {

constexpr auto kLoadTimeout = std::chrono::seconds(20);

class MessagesPageTest : public apptest::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    app::detail::clearHomeRegistry();
    standin::installDemoData(*service_);
    answerRequestCount(0);
    core::saveSessionToken("token-messages-page");
    core::currentUser.set_userid("10001");
    chat::install();
  }
  void TearDown() override {
    HomeTest::TearDown();
    app::detail::clearHomeRegistry();
    chat::chatPageSlots() = {};
    conversations::chatSlots() = {};
    core::sessionToken.clear();
    ++core::sessionGeneration;
    core::currentUser.Clear();
  }
};

TEST_F(MessagesPageTest, KeptWithItsOpenChatAcrossTabsAndDroppedAtSignOut) {
  ASSERT_NE(app::registeredTabPage(app::TabPage::messages), nullptr);
  auto& frame = startFrame();
  auto* page = dynamic_cast<chat::ChatTabPage*>(frame.tabPage());
  ASSERT_NE(page, nullptr);
  // The list loads and opens its first chat, as at start.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return conversations::currentChat(*container_) && page->body(); }, kLoadTimeout));
  chat::ChatBody* body = page->body();
  uitest::FreedWatch watch(*page);

  app::selectHomeTab(*container_, app::SelectTab::contact);
  testsupport::drainLoop();
  EXPECT_NE(frame.tabPage(), page);
  app::selectHomeTab(*container_, app::SelectTab::home);
  testsupport::drainLoop();
  EXPECT_EQ(frame.tabPage(), page);
  EXPECT_EQ(page->body(), body);  // the same open chat, not a fresh one
  EXPECT_FALSE(watch.freed());

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  frame_.reset();
  testsupport::drainLoop();
  EXPECT_TRUE(watch.freed());
}

}  // namespace
