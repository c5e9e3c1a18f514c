// The board page (header, team cards, follow, publishing) and its post list, and the
// community tab around them.
#include <chrono>

#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "features/community/board_info.h"
#include "features/community/board_page_actions.h"
#include "features/community/board_posts.h"
#include "features/community/community_slots.h"
#include "features/community/views/board_page_header.h"
#include "features/community/views/board_post_list_view.h"
#include "features/community/views/community_home_page.h"
#include "tests/features/community/tab/tab_env.h"
#include "tests/support/loop.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/palette.h"

namespace tabtest {
namespace {

using community::BoardHeader;
using community::BoardPageActions;

// Two ids let a test switch boards and tell which of them a late answer has touched.
constexpr std::int64_t kBoardA = 31;
constexpr std::int64_t kBoardB = 32;

// The header and the tests share one BoardPageActions, so a click in the header and a direct call
// on actions_ meet the same state. The follow tests depend on this.
class BoardPageTest : public TabTest {
 protected:
  void SetUp() override {
    TabTest::SetUp();
    // A skip inside the base SetUp returns only from that function. Without this check the lines
    // below would go on with a set-up that was not completed.
    if (IsSkipped()) return;
    actions_ = std::make_shared<BoardPageActions>(container(), [this](std::int64_t id) {
      opened_.push_back(id);
    });
  }
  // The header is a managed widget, owned by the container it is put in, so header_ is a plain
  // pointer and must not be deleted here.
  BoardHeader& header() {
    header_ = Gtk::make_managed<BoardHeader>(container(), actions_);
    show(*header_);
    return *header_;
  }
  const community::BoardInfo& current() { return container().get(community::currentBoardProvider)->state(); }

  std::shared_ptr<BoardPageActions> actions_;
  // Board ids passed to the callback of actions_, in the order they came.
  std::vector<std::int64_t> opened_;
  BoardHeader* header_ = nullptr;
};

// The table covers each authority from 0 to 3 for the creator and for another user. The creator
// can publish at all four. Others can publish at 0, see a note instead at 1 and 2, and get neither
// at 3.
TEST_F(BoardPageTest, HeaderFollowsPublishAuthorityAndTheCreator) {
  struct Case {
    int publishAuthority;
    bool creator;
    bool publish;
    bool note;
  };
  const std::vector<Case> cases = {
      {0, false, true, false}, {0, true, true, false},  {1, false, false, true},
      {1, true, true, false},  {2, false, false, true}, {2, true, true, false},
      {3, false, false, false}, {3, true, true, false}};
  // One header lives through all eight cases, so a button or note left over from the previous case
  // makes the next one fail.
  header();
  for (const Case& c : cases) {
    // The board's creator id decides who is the owner: kMe stands for the signed-in user of the
    // test, kOther for somebody else.
    community_->putBoard(infoBoard(kBoardA, "摄影", c.creator ? kMe : kOther, c.publishAuthority),
                         nullptr, nullptr);
    openBoardAndWait(kBoardA);
    const std::string at = std::to_string(c.publishAuthority) + (c.creator ? " creator" : "");
    EXPECT_EQ(header_->publishButton() != nullptr, c.publish) << at;
    EXPECT_EQ(header_->note() != nullptr, c.note) << at;
    // Only the owner's count opens the followers.
    EXPECT_EQ(header_->membersButton() != nullptr, c.creator) << at;
    EXPECT_NE(header_->shareButton(), nullptr);
  }
}

TEST_F(BoardPageTest, TeamCardsForOwnerAloneOrWithAdministrators) {
  header();
  // No board: an empty header.
  EXPECT_TRUE(header_->get_children().empty());
  // With null for both the owner and the administrators there is no team to expand, so the header
  // has no toggle.
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther), nullptr, nullptr);
  openBoardAndWait(kBoardA);
  EXPECT_EQ(header_->teamToggle(), nullptr);

  community_->putBoard(infoBoard(kBoardA, "摄影", kOther), person("7", ""), Json::array());
  openBoardAndWait(kBoardA);
  ASSERT_NE(header_->teamToggle(), nullptr);
  // The cards do not exist until the toggle is clicked; the toggle alone says that there is a
  // team.
  EXPECT_TRUE(header_->teamCards().empty());
  header_->teamToggle()->clicked();
  settle();
  ASSERT_EQ(header_->teamCards().size(), 1u);
  // An owner without administrators gets the wide card and no scrolling. The owner's name is empty
  // here, and the card shows "-" in its place.
  EXPECT_EQ(header_->teamCards()[0]->kind(), community::BoardTeamCard::Kind::ownerWide);
  EXPECT_FALSE(header_->teamScrolls());
  EXPECT_NE(uitest::findLabel(*header_->teamCards()[0], "-"), nullptr);

  // The expansion stays across board changes.
  community_->putBoard(infoBoard(kBoardB, "读书", kOther), person("7", "林"),
                       Json::array({person("8", "周"), person("9", "陈")}));
  openBoardAndWait(kBoardB);
  // The owner comes first, then the administrators in the order served, giving ids 7, 8 and 9.
  // With administrators present the owner's card changes from ownerWide to owner, and the row
  // scrolls.
  ASSERT_EQ(header_->teamCards().size(), 3u);
  EXPECT_TRUE(header_->teamScrolls());
  EXPECT_EQ(header_->teamCards()[0]->kind(), community::BoardTeamCard::Kind::owner);
  EXPECT_EQ(header_->teamCards()[0]->userId(), "7");
  EXPECT_EQ(header_->teamCards()[1]->kind(), community::BoardTeamCard::Kind::manager);
  EXPECT_EQ(header_->teamCards()[2]->userId(), "9");
  EXPECT_NE(uitest::findLabel(*header_->teamCards()[1], "管理员"), nullptr);
}

TEST_F(BoardPageTest, FollowChangesLabelAndCountAtOnceAndASecondTapSendsNothing) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther, 0, 7), nullptr, nullptr);
  // The slow answer keeps the first request in flight while the second click and the direct call
  // come in. Both must be dropped, not queued as an unfollow, so the service counts a single
  // request.
  community_->setDelay(standin::kCommunityFollowPath, std::chrono::milliseconds(400));
  header();
  openBoardAndWait(kBoardA);
  // Both numbers are taken just before the click, so the checks below measure only what the follow
  // changed.
  const std::int64_t before = current().memberNum;
  const std::size_t infos = asked(standin::kCommunityBoardInfoPath);
  EXPECT_EQ(header_->followButton()->get_label(), "关注");
  header_->followButton()->clicked();
  header_->followButton()->clicked();
  actions_->toggleBoardFollow();
  // The follow state is held as text, "1" or "0", not as a bool or a number.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return current().isFollowed == "1"; }));
  settle();
  EXPECT_EQ(asked(standin::kCommunityFollowPath), 1u);
  EXPECT_EQ(header_->followButton()->get_label(), "已关注");
  EXPECT_EQ(header_->memberCount()->get_text(), std::to_string(before + 1));
  EXPECT_EQ(current().memberNum, before + 1);
  // No further board info request was sent: the raised member count comes from a local update and
  // not from loading the board again.
  EXPECT_EQ(asked(standin::kCommunityBoardInfoPath), infos);
  EXPECT_EQ(toasts().back(), "关注成功");

  // The same button now takes the follow back. The wait above has to come first, since a click
  // during a running request sends nothing.
  header_->followButton()->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return current().isFollowed == "0"; }));
  settle();
  EXPECT_EQ(header_->followButton()->get_label(), "关注");
  EXPECT_EQ(current().memberNum, before);
  EXPECT_EQ(toasts().back(), "取消关注");
}

TEST_F(BoardPageTest, AFollowAnswerAfterAnotherBoardOpenedLeavesThatBoardCurrent) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther, 0, 7), nullptr, nullptr);
  community_->putBoard(infoBoard(kBoardB, "读书", kOther, 0, 40), nullptr, nullptr);
  // The delay leaves time to open the second board before the follow of the first one is answered.
  community_->setDelay(standin::kCommunityFollowPath, std::chrono::milliseconds(600));
  header();
  openBoardAndWait(kBoardA);
  actions_->toggleBoardFollow();
  openBoardAndWait(kBoardB);
  // The toast is the sign that the late answer has arrived. The current board must stay unchanged,
  // so its state gives nothing to wait for.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const auto t = toasts();
    return !t.empty() && t.back() == "关注成功";
  }));
  settle();
  EXPECT_EQ(current().id, kBoardB);
  EXPECT_EQ(current().name, "读书");
  // The second board keeps its own flag and count: 40, neither 41 nor anything derived from the 7
  // members of the first.
  EXPECT_EQ(current().isFollowed, "0");
  EXPECT_EQ(header_->memberCount()->get_text(), "40");
}

TEST_F(BoardPageTest, PublishOpensTheEditorCoverForTheBoard) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kMe), nullptr, nullptr);
  header();
  openBoardAndWait(kBoardA);
  ASSERT_NE(header_->publishButton(), nullptr);
  header_->publishButton()->clicked();
  EXPECT_EQ(opened_, std::vector<std::int64_t>{kBoardA});
  // The whole map is compared, so an extra or a missing key fails too. The arguments and the cover
  // are separate providers, and a publish click has to set both.
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(),
            (Json{{"baId", kBoardA}, {"draftId", 0}, {"needCoin", 3}, {"groupId", ""}}));
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::postCreate);
}

TEST_F(BoardPageTest, MembersChevronGivesTheBoardMap) {
  std::vector<Json> given;
  community::communitySlots().boardMembers = [&](Gtk::Widget&, Json board) { given.push_back(board); };
  // The board must belong to the user, because the header gives nobody else a members button.
  community_->putBoard(infoBoard(kBoardA, "摄影", kMe, 0, 7), nullptr, nullptr);
  header();
  openBoardAndWait(kBoardA);
  header_->membersButton()->clicked();
  // The slot's lambda refers to the local vector, so the slots are emptied before the test
  // returns. This comes ahead of the ASSERT, which leaves the function when it fails.
  community::communitySlots() = {};
  ASSERT_EQ(given.size(), 1u);
  // The slot gets a map of four keys, with the member count of the current state.
  EXPECT_EQ(given[0], (Json{{"id", kBoardA}, {"createBy", kMe}, {"name", "摄影"},
                            {"memberNum", current().memberNum}}));
}

class BoardPostListTest : public TabTest {
 protected:
  community::BoardPostList& list() {
    list_ = Gtk::make_managed<community::BoardPostList>(container());
    show(*list_);
    return *list_;
  }
  // Reads the state from the container the widget was also given, so a test can wait for the data
  // first and then look at the rows.
  const community::BoardPostListState& posts() {
    return container().get(community::boardPostListProvider)->state();
  }
  community::BoardPostList* list_ = nullptr;
};

// Without a board, reaching the end of the list must ask for nothing. The end text is empty too,
// unlike the "暂无文章" of a board that was loaded and has no posts.
TEST_F(BoardPostListTest, NoRequestAndNoEndTextWithoutACurrentBoard) {
  list();
  list_->list().scrollToOffset(list_->list().maxExtent());
  settle();
  EXPECT_EQ(asked(standin::kCommunityPostListPath), 0u);
  EXPECT_EQ(list_->endText(), "");
}

TEST_F(BoardPostListTest, FortyFivePostsComeInPagesOfTwentyThenTheEnd) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther), nullptr, nullptr);
  community_->addGeneratedPosts(kBoardA, 45);
  openBoardAndWait(kBoardA);
  list();
  // Each round waits for one page, checks the running total and scrolls to the end to ask for the
  // next. The totals are min(45, 20 * page): 20, 40 and 45.
  for (int page = 1; page <= 3; ++page) {
    // The page number alone is not enough: the scroll below should come when no request is in
    // flight.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return posts().page >= page && !posts().loading; }))
        << page;
    settle();
    EXPECT_EQ(posts().posts.size(), std::min<std::size_t>(45, 20u * page));
    list_->list().scrollToOffset(list_->list().maxExtent());
    settle();
  }
  // The scroll in the third round sends no request for page 4, because page 3 brought only 5 of 20
  // posts and so ended the paging.
  EXPECT_EQ(community_->postPagesAsked(kBoardA), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list_->endText(), "—— 到底了 ——");
  list_->list().scrollToOffset(list_->list().maxExtent());
  settle();
  EXPECT_NE(uitest::findLabel(*list_, "—— 到底了 ——"), nullptr);
  EXPECT_EQ(community_->postPagesAsked(kBoardA).size(), 3u);
}

TEST_F(BoardPostListTest, RowsShowPreviewsGroupsAndOpenThePost) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther), nullptr, nullptr);
  const Json group = {{"id", 5}, {"groupId", "200001"}, {"name", "产品讨论组"},
                      {"avatarUrl", ""}, {"introduction", ""}};
  // The posts cover three content types: type 1 loses its line break in the row, type 3 shows no
  // text at all, and type 2 keeps its marks. The third post has a group with id 0, which counts as
  // no group.
  community_->addPosts(kBoardA, {post(1, kBoardA, 1, "第一行\n第二行"),
                                 post(2, kBoardA, 3, "[{\"insert\":\"富文本\"}]", group),
                                 post(3, kBoardA, 2, "**md**", Json{{"id", 0}})});
  openBoardAndWait(kBoardA);
  list();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return posts().posts.size() == 3; }));
  settle();
  EXPECT_NE(uitest::findLabel(*list_, "第一行第二行"), nullptr);
  EXPECT_EQ(uitest::findLabel(*list_, "[{\"insert\":\"富文本\"}]"), nullptr);
  EXPECT_NE(uitest::findLabel(*list_, "**md**"), nullptr);
  EXPECT_EQ(posts().posts[1].preview(), "");
  // Only the post from a group has the line, with the group's name.
  auto* from = uitest::findLabel(*list_, "来自群聊：");
  ASSERT_NE(from, nullptr);
  int shownFrom = 0;
  // The predicate returns false for each widget, so the search runs through the whole tree and
  // serves as a counter. The parent's visibility matters because a row without a group may still
  // hold the label in a hidden line.
  uitest::findWidget(*list_, [&](Gtk::Widget& w) {
    auto* l = dynamic_cast<Gtk::Label*>(&w);
    if (l && l->get_text() == "来自群聊：" && l->get_parent()->is_visible()) ++shownFrom;
    return false;
  });
  EXPECT_EQ(shownFrom, 1);
  // The group's name opens the group's card.
  std::string cardOf;
  // Records the id only for a group card, so a card opened with another chat type leaves cardOf
  // empty and fails the check below.
  app::shellSlots().addFriendInfoPage = [&](proto::ChatType type, const std::string& id,
                                            Gtk::Window*) {
    if (type == proto::CT_GROUP) cardOf = id;
  };
  auto* groupName = dynamic_cast<Gtk::Button*>(uitest::findButton(*list_, "产品讨论组"));
  ASSERT_NE(groupName, nullptr);
  groupName->clicked();
  app::shellSlots().addFriendInfoPage = nullptr;
  // The card is opened with the string group id, not with the record id 5.
  EXPECT_EQ(cardOf, "200001");
  EXPECT_NE(uitest::findLabel(*list_, "9/4"), nullptr);

  // Rows count from 0, so this is the third post, and the cover must open with postId 3.
  auto* row = list_->list().rowWidget(2);
  ASSERT_NE(row, nullptr);
  uitest::clickMiddle(*row);
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(), (Json{{"postId", 3}}));
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::post);
}

TEST_F(BoardPostListTest, ABoardWithoutPostsSaysSo) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther), nullptr, nullptr);
  openBoardAndWait(kBoardA);
  list();
  // Waits for the flag and not for an empty list, since the list is also empty before the first
  // answer.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return posts().isEmpty; }));
  settle();
  EXPECT_EQ(list_->endText(), "暂无文章");
  EXPECT_NE(uitest::findLabel(*list_, "暂无文章"), nullptr);
}

class CommunityHomeTest : public TabTest {
 protected:
  // Each call makes a new page and points home_ at it. The snapshot test uses this to build one
  // page for each palette.
  community::CommunityHomePage& home() {
    home_ = Gtk::make_managed<community::CommunityHomePage>(container());
    show(*home_);
    return *home_;
  }
  community::CommunityHomePage* home_ = nullptr;
};

TEST_F(CommunityHomeTest, SearchTogglesAndChoosingABoardClosesIt) {
  community_->putBoard(infoBoard(kBoardA, "摄影", kOther), nullptr, nullptr);
  // The first tab shows the boards stored under 2, so a tab's index is not always the number of
  // its list.
  lists_->setBoards(2, {listBoard(kBoardA, kOther)});
  home();
  EXPECT_EQ(home_->searchButton().get_tooltip_text(), "搜索");
  home_->searchButton().clicked();
  EXPECT_NE(home_->searchPanel(), nullptr);
  home_->searchButton().clicked();
  EXPECT_EQ(home_->searchPanel(), nullptr);
  // Opened a third time, so that choosing a board has a panel to close.
  home_->searchButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return home_->boardList(0)->boards().boards().size() == 1; }));
  home_->boardList(0)->tapBoard(0);
  EXPECT_EQ(home_->searchPanel(), nullptr);
  // The panel is already closed right after the tap, while the board may become current later, so
  // only the board is waited for.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return container().get(community::currentBoardProvider)->state().id == kBoardA; }));
}

TEST_F(CommunityHomeTest, TabsKeepTheirListsAndThePaneFollowsTheView) {
  home();
  EXPECT_EQ(home_->selectedTab(), 0);
  // A tab's list is made when the tab is first opened, so one not yet visited has none.
  EXPECT_EQ(home_->boardList(1), nullptr);
  home_->tabButton(3).clicked();
  auto* own = home_->boardList(3);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->boards().kind(), 3);
  home_->tabButton(0).clicked();
  home_->tabButton(3).clicked();
  // The same pointer after leaving and coming back shows that the list was kept and not built
  // again.
  EXPECT_EQ(home_->boardList(3), own);
  EXPECT_TRUE(home_->tabButton(3).get_style_context()->has_class("selected"));

  ASSERT_NE(home_->boardPage(), nullptr);
  // The pane follows the provider alone, without a click on the page. Leaving the board view
  // removes the board page, and returning to it below brings one back.
  container().get(app::communityViewProvider)->set(community::kCommunityMyPosts);
  EXPECT_EQ(home_->boardPage(), nullptr);
  EXPECT_NE(uitest::findLabel(*home_->paneChild(), "我的文章"), nullptr);
  // For this view the pane is emptied, so the previous view's content must not stay behind.
  container().get(app::communityViewProvider)->set(4);
  EXPECT_EQ(home_->paneChild(), nullptr);
  container().get(app::communityViewProvider)->set(app::kCommunityBoardPage);
  EXPECT_NE(home_->boardPage(), nullptr);
}

TEST_F(CommunityHomeTest, TheDrawerOpensFromTheRightEdgeAndClosesByADragBack) {
  home();
  // Drag starts are measured from the right edge, so the page must already be shown and have its
  // width. The second argument of dragged() is the distance, negative to the left.
  const int width = home_->get_allocated_width();
  // Long enough, but started in the middle of the page, so it does not open the drawer.
  home_->dragged(width / 2.0, -200);
  EXPECT_FALSE(home_->drawerOpen());
  // Started at the edge, but 10 pixels are too short. Only the next drag, of 120, meets both
  // conditions.
  home_->dragged(width - 5.0, -10);
  EXPECT_FALSE(home_->drawerOpen());
  home_->dragged(width - 5.0, -120);
  EXPECT_TRUE(home_->drawerOpen());
  EXPECT_NE(home_->drawerPage(), nullptr);
  // An open drawer closes on a drag to the right, and this one starts 300 pixels from the edge,
  // not at it.
  home_->dragged(width - 300.0, 80);
  EXPECT_FALSE(home_->drawerOpen());
  EXPECT_EQ(home_->drawerPage(), nullptr);
}

TEST_F(CommunityHomeTest, SnapshotsOfTheTabWithABoard) {
  community_->putBoard(infoBoard(kBoardA, "摄影分享", kMe, 1, 356), person(kMe, "演示用户"),
                       Json::array({person("8", "周子航")}));
  community_->addPosts(kBoardA, {post(1, kBoardA, 1, "友善交流，问题请附上版本号与系统。"),
                                 post(2, kBoardA, 3, ""), post(3, kBoardA, 2, "## 标题\n正文")});
  lists_->setBoards(2, {listBoard(kBoardA, kMe), listBoard(2, kOther, 2), listBoard(3, kOther)});
  for (ui::ChatThemeMode mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is set before the page is built, so the new widgets are made under it.
    uitest::usePalette(mode);
    home();
    openBoardAndWait(kBoardA);
    // The posts and the boards arrive separately, so both lists must be complete or the snapshot
    // could show a half-filled page.
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return container().get(community::boardPostListProvider)->state().posts.size() == 3 &&
             home_->boardList(0)->boards().boards().size() == 3;
    }));
    // The expansion is switched on, then the two clicks turn it off and on again, so the picture
    // is taken with the team cards open.
    home_->actions().setTeamExpanded(true);
    home_->boardPage()->header().teamToggle()->clicked();
    home_->boardPage()->header().teamToggle()->clicked();
    settle();
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::writeSnapshot(*home_, dark ? "community/tab_dark" : "community/tab_light",
                          ui::palette().background);
  }
  // The palette is not part of the page and would otherwise stay dark after this test.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace tabtest
