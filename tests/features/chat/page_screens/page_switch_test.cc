// Switching chats on the real page: the chat that was open goes with everything it listened
// to, and so does the header a new information record replaces (the composer stays).
#include <optional>

#include "features/chat/views/chat_body.h"
#include "tests/features/chat/page_screens/page_screens_env.h"
#include "tests/ui/support/freed_watch.h"

namespace {

using pagescreens::kBotChat;
using pagescreens::kGroupChat;

using PageSwitchTest = pagescreens::ChatPageScreensTest;

TEST_F(PageSwitchTest, TheChatThatWasOpenIsFreedAndSoIsAReplacedHeaderButNotTheComposer) {
  const char* chats[] = {kGroupChat, kBotChat, "100001", kGroupChat};
  std::optional<uitest::FreedWatch> previous;
  for (const char* chatId : chats) {
    SCOPED_TRACE(chatId);
    openFromList(chatId);
    testsupport::drainLoop();
    if (previous) {
      EXPECT_TRUE(previous->freed());
    }
    previous.emplace(*page_->body());
  }

  auto& header = page_->body()->headerArea();
  ASSERT_EQ(header.get_children().size(), 1u);
  uitest::FreedWatch header0(*header.get_children().front());
  Gtk::Widget* composer = page_->body()->bottomArea().get_children().front();
  auto info = container_->get(chat::chatInfoProvider, std::string(kGroupChat));
  chat::ChatInfo renamed = info->state();
  renamed.name = "栎桥产品讨论组（新）";
  info->setState(renamed);
  testsupport::drainLoop();
  EXPECT_TRUE(header0.freed());
  // The composer does not depend on the record: it stays, with what it holds.
  EXPECT_EQ(page_->body()->bottomArea().get_children().front(), composer);
  EXPECT_FALSE(previous->freed());  // the open chat stays
}

}  // namespace
