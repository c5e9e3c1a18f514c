// The chat page's end drawer: opened by a drag from the chat pane's right edge only, built
// by the slot for the chat open then at each opening, closed by a drag back and by another
// chat opening.
#include "tests/features/chat/chat_page/chat_page_env.h"

namespace chatpagetest {
namespace {

class ChatEndDrawerTest : public ChatPageTest {
 protected:
  void SetUp() override {
    ChatPageTest::SetUp();
    if (IsSkipped()) return;
    chat::chatPageSlots().groupPostsDrawer = [this](core::Container&, const chat::ChatRef& chat) {
      built_.push_back(chat.chatId);
      return Gtk::make_managed<Gtk::Label>("posts of " + chat.chatId);
    };
  }
  std::vector<std::string> built_;
};

TEST_F(ChatEndDrawerTest, ADragFromTheRightEdgeOpensItForTheOpenChat) {
  setInfo(infoOf("g-1", proto::CT_GROUP));
  setInfo(infoOf("g-2", proto::CT_GROUP));
  openChat("g-1", proto::CT_GROUP);
  auto& page = showPage(1200);
  const int paneWidth = page.split().get_child2()->get_allocated_width();
  ASSERT_GT(paneWidth, 100);

  page.draggedOnChatPane(paneWidth / 2.0, -80);
  EXPECT_FALSE(page.endDrawerOpen());
  page.draggedOnChatPane(paneWidth - 5, -20);
  EXPECT_FALSE(page.endDrawerOpen());
  page.draggedOnChatPane(paneWidth - 5, -60);
  ASSERT_TRUE(page.endDrawerOpen());
  ASSERT_NE(page.endDrawerPage(), nullptr);
  EXPECT_TRUE(hasText(*page.endDrawerPage(), "posts of g-1"));
  EXPECT_EQ(built_, (std::vector<std::string>{"g-1"}));

  page.draggedOnChatPane(paneWidth - 300, 60);
  EXPECT_FALSE(page.endDrawerOpen());
  EXPECT_EQ(page.endDrawerPage(), nullptr);
  page.openEndDrawer();
  EXPECT_EQ(built_, (std::vector<std::string>{"g-1", "g-1"}));

  // Another chat: the drawer of the old one goes.
  openChat("g-2", proto::CT_GROUP);
  EXPECT_FALSE(page.endDrawerOpen());
  page.openEndDrawer();
  EXPECT_EQ(built_.back(), "g-2");
  testsupport::drainLoop();
}

TEST_F(ChatEndDrawerTest, WithoutAChatItIsBuiltWithAnEmptyId) {
  auto& page = showPage(1200);
  page.openEndDrawer();
  EXPECT_EQ(built_, (std::vector<std::string>{""}));
  page.closeEndDrawer();
  chat::chatPageSlots().groupPostsDrawer = nullptr;
  page.openEndDrawer();
  EXPECT_NE(page.endDrawerPage(), nullptr);
  testsupport::drainLoop();
}

}  // namespace
}  // namespace chatpagetest
