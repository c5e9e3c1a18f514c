// Switching chats on the real page: the chat that was open goes with everything it listened
// to, and so does the header a new information record replaces (the composer stays).
#include "features/chat/views/chat_body.h"
#include "tests/features/chat/page_screens/page_screens_env.h"

namespace {

using pagescreens::kBotChat;
using pagescreens::kGroupChat;

// Set when the widget's C++ object is destroyed.
void watchDestroyed(Gtk::Widget& w, bool& flag) {
  flag = false;
  w.add_destroy_notify_callback(&flag, [](void* data) -> void* {
    *static_cast<bool*>(data) = true;
    return nullptr;
  });
}

class PageSwitchTest : public pagescreens::ChatPageScreensTest {
 protected:
  // Members: the open chat is destroyed in the tear-down, after the test body.
  bool previousFreed_ = true;
  bool headerFreed_ = false;
};

TEST_F(PageSwitchTest, TheChatThatWasOpenIsFreedAndSoIsAReplacedHeaderButNotTheComposer) {
  const char* chats[] = {kGroupChat, kBotChat, "100001", kGroupChat};
  for (const char* chatId : chats) {
    SCOPED_TRACE(chatId);
    openFromList(chatId);
    testsupport::drainLoop();
    EXPECT_TRUE(previousFreed_);
    watchDestroyed(*page_->body(), previousFreed_);
  }

  auto& header = page_->body()->headerArea();
  ASSERT_EQ(header.get_children().size(), 1u);
  watchDestroyed(*header.get_children().front(), headerFreed_);
  Gtk::Widget* composer = page_->body()->bottomArea().get_children().front();
  auto info = container_->get(chat::chatInfoProvider, std::string(kGroupChat));
  chat::ChatInfo renamed = info->state();
  renamed.name = "栎桥产品讨论组（新）";
  info->setState(renamed);
  testsupport::drainLoop();
  EXPECT_TRUE(headerFreed_);
  // The composer does not depend on the record: it stays, with what it holds.
  EXPECT_EQ(page_->body()->bottomArea().get_children().front(), composer);
  EXPECT_FALSE(previousFreed_);  // the open chat stays
}

}  // namespace
