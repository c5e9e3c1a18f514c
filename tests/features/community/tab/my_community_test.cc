// The board lists of the community tab's column: post counts, end and empty texts per
// kind, "管理", the dialogs' results merged into the rows, paging.
#include <chrono>

#include "app/neighbours/community_view.h"
#include "features/community/community_slots.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/my_community_list.h"
#include "features/community/views/my_community_page.h"
#include "tests/features/community/tab/tab_env.h"
#include "tests/support/loop.h"
#include "ui/controls/menu_entry.h"
#include "ui/lists/lazy_list.h"

namespace tabtest {
namespace {

using community::MyCommunityPage;

// Counts below 10000 are shown whole, from 10000 in units of ten thousand with "w", and from
// 1000000 in millions with "M", both to two decimals: 12345 gives 1.23w, 2345678 gives 2.35M, and
// 999999 still counts as w and rounds up to 100.00w. A string must be a number as a whole, so
// "15000" is accepted while "12x" falls back to 0, as null does. A negative number keeps its sign.
TEST(FormatPostCount, Table) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {0, "文章数0"},          {9999, "文章数9999"},        {10000, "文章数1.00w"},
      {12345, "文章数1.23w"},  {999999, "文章数100.00w"},   {1000000, "文章数1.00M"},
      {2345678, "文章数2.35M"}, {"15000", "文章数1.50w"},    {"abc", "文章数0"},
      {"12x", "文章数0"},      {nullptr, "文章数0"},        {-3, "文章数-3"}};
  // dump() keeps the quotes round a string, so a failure message tells the text "15000" from the
  // number 15000.
  for (const auto& [value, text] : cases)
    EXPECT_EQ(community::formatPostCount(value), text) << value.dump();
}

// Keeps the page under test and the board maps its tap callback delivered. A test fills lists_
// first, then calls page(), then waitAnswered(), which reads page_ and so needs a page to exist.
class MyCommunityTest : public TabTest {
 protected:
  // communitySlots() outlives the test, and some tests put lambdas there that capture their locals
  // by reference. Emptying it keeps a later test from calling into a finished one.
  void TearDown() override {
    community::communitySlots() = {};
    TabTest::TearDown();
  }
  // The page is a managed widget, owned by the window content it is shown in, so page_ is a plain
  // pointer. A second call points page_ at the new page, and the helpers then look at that one.
  MyCommunityPage& page(int kind) {
    page_ = Gtk::make_managed<MyCommunityPage>(container(), kind, [this](Json b) { tapped_.push_back(b); });
    show(*page_);
    return *page_;
  }
  // The pager's page number reaches 1 with the first answer, even an empty one, so this works for
  // lists without boards. A failed ASSERT here leaves just this helper; the test body goes on to
  // its own checks.
  void waitAnswered() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->boards().pager().page() >= 1; }));
    settle();
  }
  MyCommunityPage* page_ = nullptr;
  std::vector<Json> tapped_;
};

TEST_F(MyCommunityTest, EmptyAndEndTextsFollowTheKind) {
  struct Case {
    int kind;
    std::vector<Json> boards;
    std::vector<std::string> texts;
  };
  // With no boards a list shows its empty text and no end mark; with one board, less than a full
  // page, it shows the end mark instead. The own list puts the same line in third place, between
  // its fixed entries for creating a board and for the other functions.
  const std::vector<Case> cases = {
      {community::kFollowedBoards, {}, {"暂无关注数据"}},
      {community::kPopularBoards, {}, {"暂无数据"}},
      {community::kAllBoards, {}, {"暂无数据"}},
      {community::kAllBoards, {listBoard(1, kOther)}, {"—— 到底了 ——"}},
      {community::kOwnBoards, {}, {"创建板块", "我的板块", "暂未创建", "其他功能", "我的文章",
                                   "我的收藏", "打赏记录", "屏蔽用户"}},
      {community::kOwnBoards, {listBoard(1, kMe)}, {"创建板块", "我的板块", "—— 到底了 ——",
                                                    "其他功能", "我的文章", "我的收藏",
                                                    "打赏记录", "屏蔽用户"}},
  };
  for (const Case& c : cases) {
    // The boards must be in place before the page is built, because showing it brings on the first
    // request.
    lists_->setBoards(c.kind, c.boards);
    page(c.kind);
    waitAnswered();
    EXPECT_EQ(page_->fixedTexts(), c.texts) << "kind " << c.kind;
    EXPECT_EQ(page_->boards().boards().size(), c.boards.size());
  }
  // The last case is the own list, so the newest recorded body is the one with typ 3. It asks for
  // page 1 with a size of 20.
  EXPECT_EQ(bodiesOf(standin::kCommunityFollowingBoardsPath).back(),
            (Json{{"typ", 3}, {"size", 20}, {"page", 1}}));
}

TEST_F(MyCommunityTest, BeforeTheFirstAnswerOnlyTheOwnListSaysNotCreated) {
  // The delay is far longer than the test runs, so both pages are examined while their answers are
  // still outstanding.
  lists_->setDelay(standin::kCommunityFollowingBoardsPath, std::chrono::seconds(30));
  page(community::kFollowedBoards);
  EXPECT_TRUE(page_->fixedTexts().empty());
  page(community::kOwnBoards);
  const auto texts = page_->fixedTexts();
  // Guards the access to index 2, the place after "创建板块" and "我的板块" where the own list puts its
  // empty text.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[2], "暂未创建");
}

TEST_F(MyCommunityTest, ManageShowsForTheCreatorOrAnAdministrator) {
  // Being the creator or having a non-zero isAdmin is enough: boards 1 and 4 pass by createBy,
  // board 3 by isAdmin 2 although another user made it, and board 2 has neither.
  lists_->setBoards(community::kAllBoards,
                    {listBoard(1, kMe, 0), listBoard(2, kOther, 0), listBoard(3, kOther, 2),
                     listBoard(4, kMe, 0)});
  page(community::kAllBoards);
  waitAnswered();
  const std::vector<bool> manage = {true, false, true, true};
  for (std::size_t i = 0; i < manage.size(); ++i) {
    auto row = page_->shownRow(i);
    ASSERT_TRUE(row) << i;
    EXPECT_EQ(row->manage, manage[i]) << i;
  }
  // These come from the fixed memberNum 3 and postNum 12 in listBoard.
  EXPECT_EQ(page_->shownRow(0)->members, "关注3");
  EXPECT_EQ(page_->shownRow(0)->posts, "文章数12");
}

TEST_F(MyCommunityTest, CurrentBoardRowIsHighlightedAndTapGivesTheMap) {
  lists_->setBoards(community::kAllBoards, {listBoard(1, kOther), listBoard(2, kOther)});
  community_->putBoard(infoBoard(2, "读书会", kOther), nullptr, nullptr);
  page(community::kAllBoards);
  waitAnswered();
  EXPECT_FALSE(page_->shownRow(1)->current);
  // The page is already built and answered, so the highlight must follow the current board without
  // a new list request being waited for.
  openBoardAndWait(2);
  EXPECT_FALSE(page_->shownRow(0)->current);
  EXPECT_TRUE(page_->shownRow(1)->current);
  // Rows count from 0, so row 1 holds the board with id 2.
  page_->tapBoard(1);
  ASSERT_EQ(tapped_.size(), 1u);
  EXPECT_EQ(tapped_[0]["id"], 2);
}

TEST_F(MyCommunityTest, SettingsResultMergesIntoTheHeldBoardAndDeleteRemovesIt) {
  // The first result is a save, the second a delete. The save carries a null publishAuthority,
  // which must not overwrite the held value, and a memberNum, which is not among the merged keys.
  std::vector<Json> results = {
      Json{{"name", "新名字"}, {"avatar", "a.png"}, {"visibleRange", 1},
           {"publishAuthority", nullptr}, {"memberNum", 999}},
      Json{{"delete", 1}}};
  std::vector<community::BoardHolder> given;
  // The slot stands in for the settings dialog and takes one result off the front per call, so the
  // order of the manageBoard calls decides which gets the save. There is no result for a third
  // call.
  community::communitySlots().boardSettings = [&](Gtk::Widget&, community::BoardHolder board)
      -> core::Task<std::optional<Json>> {
    given.push_back(board);
    Json result = results.front();
    results.erase(results.begin());
    co_return result;
  };
  // Board 1 starts with publishAuthority 2, so a kept value can be told from one reset to 0.
  lists_->setBoards(community::kOwnBoards,
                    {listBoard(1, kMe, 0, 2), listBoard(2, kMe), listBoard(3, kMe)});
  page(community::kOwnBoards);
  waitAnswered();
  page_->manageBoard(0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return given.size() == 1; }));
  // The slot has been called by now, but its result is merged when the awaiting page resumes, so
  // the loop has to run on before the map is read.
  settle();
  // The dialog got the row's own map; the save changed only the four keys.
  EXPECT_EQ(given[0], page_->boards().boards()[0]);
  const Json& merged = *page_->boards().boards()[0];
  EXPECT_EQ(merged["name"], "新名字");
  EXPECT_EQ(merged["avatar"], "a.png");
  EXPECT_EQ(merged["visibleRange"], 1);
  EXPECT_EQ(merged["publishAuthority"], 2);
  EXPECT_EQ(merged["memberNum"], 3);
  EXPECT_EQ(page_->shownRow(0)->name, "新名字");

  // Row 1 is board 2; once it is removed, boards 1 and 3 remain in their old order.
  page_->manageBoard(1);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->boards().boards().size() == 2; }));
  EXPECT_EQ((*page_->boards().boards()[0])["id"], 1);
  EXPECT_EQ((*page_->boards().boards()[1])["id"], 3);
}

TEST_F(MyCommunityTest, ACreatedBoardComesFirstWithZeroCounts) {
  community::communitySlots().createBoardForm =
      [](Gtk::Widget&) -> core::Task<std::optional<Json>> {
    // The form reports memberNum 5, yet the new row has to start from zero counts.
    co_return Json{{"id", 77}, {"name", "新板块"}, {"avatar", "x.png"}, {"memberNum", 5}};
  };
  lists_->setBoards(community::kOwnBoards, {});
  page(community::kOwnBoards);
  waitAnswered();
  page_->createBoard();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page_->boards().boards().empty(); }));
  settle();
  const Json& made = *page_->boards().boards()[0];
  // The form gave no creator: the page fills in the signed-in user, which is also why the row
  // offers "管理" below.
  EXPECT_EQ(made["createBy"], kMe);
  EXPECT_EQ(made["memberNum"], 0);
  EXPECT_EQ(made["publishAuthority"], 0);
  auto row = page_->shownRow(0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->members, "关注0");
  EXPECT_EQ(row->posts, "文章数0");
  EXPECT_TRUE(row->manage);
  const auto texts = page_->fixedTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "暂未创建"), 0);
}

TEST_F(MyCommunityTest, OwnListEntriesSwitchThePane) {
  lists_->setBoards(community::kOwnBoards, {});
  page(community::kOwnBoards);
  waitAnswered();
  Gtk::Widget* label = uitest::findLabel(*page_, "打赏记录");
  ASSERT_NE(label, nullptr);
  ui::MenuEntry* entry = nullptr;
  // The label lies somewhere inside its entry, so the loop climbs the parents until one of them is
  // a MenuEntry, or ends with null at the top.
  for (Gtk::Widget* w = label; w && !entry; w = w->get_parent()) entry = dynamic_cast<ui::MenuEntry*>(w);
  ASSERT_NE(entry, nullptr);
  entry->activate();
  EXPECT_EQ(container().get(app::communityViewProvider)->get(), community::kCommunityRewardRecords);
}

TEST_F(MyCommunityTest, PagesOfTwentyEndOnAShortPageAndAskNoMore) {
  // 45 boards make pages of 20, 20 and 5. The third is shorter than 20, which ends the paging
  // without a fourth request.
  lists_->setBoards(community::kAllBoards, standin::generatedBoardMaps(1, 45, kOther));
  page(community::kAllBoards);
  // The list fills less than its view only at the end, so scroll it to the end each time.
  for (std::size_t pages = 1; pages <= 3; ++pages) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return page_->boards().pager().page() >= static_cast<int>(pages);
    })) << pages;
    // maxExtent() depends on the rows laid out so far, so the newly arrived page must be settled
    // before the scroll. Reaching the end is what asks for the next page.
    settle();
    page_->list().scrollToOffset(page_->list().maxExtent());
    settle();
  }
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page_->boards().hasMore(); }));
  EXPECT_EQ(page_->boards().boards().size(), 45u);
  EXPECT_EQ(page_->fixedTexts(), std::vector<std::string>{"—— 到底了 ——"});
  // Leaving the end and returning to it would ask again if the list forgot that it was complete;
  // the request count has to stay at 3.
  const std::size_t before = asked(standin::kCommunityFollowingBoardsPath);
  EXPECT_EQ(before, 3u);
  page_->list().scrollToOffset(0);
  settle();
  page_->list().scrollToOffset(page_->list().maxExtent());
  settle();
  EXPECT_EQ(asked(standin::kCommunityFollowingBoardsPath), before);
}

TEST_F(MyCommunityTest, AnAnswerWithoutTheListCountsAsEmpty) {
  // The answer lacks the list field altogether. It must still advance the pager, or waitAnswered()
  // would run out of time.
  lists_->setOmitList(true);
  page(community::kPopularBoards);
  waitAnswered();
  EXPECT_EQ(page_->fixedTexts(), std::vector<std::string>{"暂无数据"});
}

}  // namespace
}  // namespace tabtest
