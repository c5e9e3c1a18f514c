// What the community's install places: the search over the tab's pane (opened by the tab's
// search toggle, closed by its own "取消"), the board groups drawer for the current board
// and the group posts page of the chat page's drawer.
#include "app/home/home_registry.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/community/board_groups.h"
#include "features/community/board_info.h"
#include "features/community/community_slots.h"
#include "features/community/group_posts.h"
#include "features/community/install.h"
#include "features/community/views/board_groups_page.h"
#include "features/community/views/community_home_page.h"
#include "features/community/views/community_search_page.h"
#include "features/community/views/group_posts_page.h"
#include "tests/features/community/find/find_env.h"

namespace findtest {
namespace {

class FindInstallTest : public FindTest {
 protected:
  void TearDown() override {
    home_.reset();
    chat::chatPageSlots() = {};
    FindTest::TearDown();
  }
  std::unique_ptr<Gtk::Widget> home_;
};

TEST_F(FindInstallTest, SearchAndBothDrawersArePlaced) {
  community::install();
  community::BoardInfo board;
  board.id = 5;
  container().get(community::currentBoardProvider)->setCurrentBoard(board);
  const app::RegisteredPage* drawer = app::registeredEndDrawerPage(community::kBoardGroupsDrawer);
  ASSERT_NE(drawer, nullptr);
  std::unique_ptr<Gtk::Widget> groups = drawer->build(container());
  auto* groupsPage = dynamic_cast<community::BoardGroupsPage*>(groups.get());
  ASSERT_NE(groupsPage, nullptr);
  EXPECT_EQ(groupsPage->groups().boardId(), 5);
  groups.reset();

  ASSERT_TRUE(chat::chatPageSlots().groupPostsDrawer);
  Gtk::Widget* posts = chat::chatPageSlots().groupPostsDrawer(container(), chat::ChatRef{.chatId = "200001"});
  auto* postsPage = dynamic_cast<community::GroupPostsPage*>(posts);
  ASSERT_NE(postsPage, nullptr);
  EXPECT_EQ(postsPage->posts().groupId(), "200001");
  delete posts;
  settle();

  // The tab's toggle lays the search over the pane; its "取消" takes it away.
  home_ = app::registeredTabPage(app::TabPage::community)->build(container());
  auto& home = dynamic_cast<community::CommunityHomePage&>(*home_);
  show(home);
  home.searchButton().clicked();
  settle();
  auto* search = dynamic_cast<community::CommunitySearchPage*>(home.searchPanel());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->get_allocated_width(), home.get_allocated_width() - community::kCommunityColumnWidth);
  search->cancelButton().clicked();
  settle();
  EXPECT_FALSE(container().get(community::communitySearchOpenProvider)->get());
  EXPECT_EQ(home.searchPanel(), nullptr);
}

}  // namespace
}  // namespace findtest
