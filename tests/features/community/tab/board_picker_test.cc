// The move-post board picker: typ by mode, the filter, paging by what was received, the
// confirmed move and its answers.
#include <chrono>

#include "app/home/home_registry.h"
#include "features/community/board_picker_state.h"
#include "features/community/install.h"
#include "features/community/views/community_home_page.h"
#include "features/community/post_detail_slots.h"
#include "features/community/views/board_picker_page.h"
#include "tests/features/community/tab/tab_env.h"
#include "tests/support/loop.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"

namespace tabtest {
namespace {

// The picker lives in a dialog: route_ tells whether that is open, and picker_ points into its
// content, so picker_ must not be used once the dialog has closed.
class BoardPickerTest : public TabTest {
 protected:
  community::BoardPickerPage& open(std::int64_t mode) {
    anchor_ = Gtk::make_managed<Gtk::Box>();
    show(*anchor_);
    route_ = community::openBoardPicker(*anchor_, 900, mode);
    settle();
    // openBoardPicker gives back the route and not the page, so the page is looked up by its type
    // in the dialog's content.
    picker_ = dynamic_cast<community::BoardPickerPage*>(
        uitest::findWidget(*route_->content(), [](Gtk::Widget& w) {
          return dynamic_cast<community::BoardPickerPage*>(&w) != nullptr;
        }));
    EXPECT_NE(picker_, nullptr);
    return *picker_;
  }
  // Waits until at least this many pages were applied and no request is running. The pager moves
  // its page only with an applied answer, so a failed request does not end the wait.
  void waitPages(int pages) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return picker_->state().pager().page() >= pages && !picker_->state().pager().loading();
    }));
    settle();
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    for (const auto& b : picker_->state().boards()) out.push_back(b.id());
    return out;
  }

  Gtk::Box* anchor_ = nullptr;
  std::shared_ptr<ui::DialogRoute> route_;
  community::BoardPickerPage* picker_ = nullptr;
};

// Modes 0 and 1 ask for typ 1 and filter the boards; modes 2 and 100 ask for typ 4 and keep them
// all. The filter drops board 2, which has 2 as its last argument and another creator. Board 3 has
// the same value but is the user's own, and board 5, without the field, is kept.
TEST_F(BoardPickerTest, ModeChoosesTheListAndTheFilter) {
  const std::vector<Json> boards = {listBoard(1, kOther, 0, 0), listBoard(2, kOther, 0, 2),
                                    listBoard(3, kMe, 0, 2), listBoard(4, kOther, 0, 1),
                                    Json{{"id", 5}, {"name", "无字段"}}};
  lists_->setBoards(1, boards);
  lists_->setBoards(4, boards);
  struct Case {
    std::int64_t mode;
    int typ;
    std::vector<std::int64_t> kept;
  };
  for (const Case& c : {Case{0, 1, {1, 3, 4, 5}}, Case{1, 1, {1, 3, 4, 5}},
                        Case{2, 4, {1, 2, 3, 4, 5}}, Case{100, 4, {1, 2, 3, 4, 5}}}) {
    open(c.mode);
    waitPages(1);
    // Request bodies add up over the cases, so the last one belongs to the picker just opened.
    EXPECT_EQ(bodiesOf(standin::kCommunityFollowingBoardsPath).back()["typ"], c.typ) << c.mode;
    EXPECT_EQ(ids(), c.kept) << c.mode;
    EXPECT_EQ(picker_->closingText(), "没有更多了");
    route_->pop();
    settle();
  }
}

TEST_F(BoardPickerTest, ABoardDroppedByTheFilterDoesNotEndPaging) {
  std::vector<Json> boards = standin::generatedBoardMaps(1, 25, kOther);
  // Index 3 lies on the first page, so the filter takes one board out of the 20 received there.
  boards[3]["publishAuthority"] = 2;
  lists_->setBoards(1, boards);
  open(0);
  waitPages(1);
  // 19 boards are left, fewer than a page, yet paging goes on because it is decided by the 20
  // received. Going by the kept boards would lose the last five.
  EXPECT_EQ(picker_->state().boards().size(), 19u);
  EXPECT_TRUE(picker_->state().hasMore());
  picker_->list().scrollToOffset(picker_->list().maxExtent());
  waitPages(2);
  // The second page brings 5 boards, which gives 19 + 5 = 24; 5 is short of 20 and ends the
  // paging.
  EXPECT_EQ(picker_->state().boards().size(), 24u);
  EXPECT_FALSE(picker_->state().hasMore());
  EXPECT_EQ(picker_->closingText(), "没有更多了");
  EXPECT_EQ(asked(standin::kCommunityFollowingBoardsPath), 2u);
}

TEST_F(BoardPickerTest, AnAnswerWithoutTheListEndsPaging) {
  lists_->setOmitList(true);
  open(2);
  // An answer without a list counts as an applied first page with nothing in it, not as a failure,
  // otherwise this wait would not succeed.
  waitPages(1);
  EXPECT_TRUE(picker_->state().boards().empty());
  EXPECT_EQ(picker_->closingText(), "没有更多了");
}

TEST_F(BoardPickerTest, AConfirmedMoveClosesThePickerWithItsToast) {
  // Mode 2 reads the list of typ 4, so the board is stored there.
  lists_->setBoards(4, {listBoard(7, kOther)});
  std::vector<std::pair<std::int64_t, std::int64_t>> moves;
  lists_->setOnMove([&](std::int64_t post, std::int64_t board) { moves.emplace_back(post, board); });
  open(2);
  waitPages(1);
  // Choosing a board only opens the confirmation; the move follows from the click on its button.
  auto confirm = picker_->chooseBoard(0);
  ASSERT_TRUE(confirm);
  settle();
  EXPECT_NE(uitest::findLabel(*confirm->content(), "确认移动到 板块7?"), nullptr);
  auto* ok = uitest::findButton(*confirm->content(), "确认");
  ASSERT_NE(ok, nullptr);
  static_cast<Gtk::Button*>(ok)->clicked();
  // The confirmation closes with the click, while the picker stays until the move has been
  // answered.
  EXPECT_FALSE(confirm->isOpen());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !route_->isOpen(); }));
  EXPECT_EQ(moves, (std::vector<std::pair<std::int64_t, std::int64_t>>{{900, 7}}));
  EXPECT_EQ(toasts().back(), "移动成功");
}

TEST_F(BoardPickerTest, ARefusedMoveKeepsThePickerOpen) {
  lists_->setBoards(4, {listBoard(7, kOther)});
  // Code 0 is not success, so the message given here must reach the user as the toast.
  lists_->setCode(standin::kCommunityPostMovePath, 0, "无权移动");
  open(2);
  waitPages(1);
  // Calls the move directly, without the confirmation, since only the handling of the answer
  // matters here.
  picker_->state().movePost(7);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const auto t = toasts();
    return !t.empty() && t.back() == "无权移动";
  }));
  EXPECT_TRUE(route_->isOpen());
}

TEST_F(BoardPickerTest, AnAnswerAfterThePickerClosedOnlyShowsItsToast) {
  lists_->setBoards(4, {listBoard(7, kOther)});
  // The delay leaves time to close the picker while the move is still unanswered.
  lists_->setDelay(standin::kCommunityPostMovePath, std::chrono::milliseconds(300));
  open(2);
  waitPages(1);
  picker_->state().movePost(7);
  picker_->backButton().clicked();
  settle();
  // The page goes away with its dialog, so the pointer is cleared before anything below could use
  // it.
  picker_ = nullptr;
  EXPECT_FALSE(route_->isOpen());
  // The toast still has to appear, so handling the answer must not depend on the closed page.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const auto t = toasts();
    return !t.empty() && t.back() == "移动成功";
  }));
  EXPECT_EQ(asked(standin::kCommunityPostMovePath), 1u);
}

TEST_F(BoardPickerTest, InstallPlacesTheTabAndTheMoveEntry) {
  community::install();
  const app::RegisteredPage* tab = app::registeredTabPage(app::TabPage::community);
  ASSERT_NE(tab, nullptr);
  // The page is built without a parent and belongs to this unique_ptr, which is released before
  // the picker is opened.
  std::unique_ptr<Gtk::Widget> page = tab->build(container());
  EXPECT_NE(dynamic_cast<community::CommunityHomePage*>(page.get()), nullptr);
  page.reset();
  // The anchor is set up by hand because open() calls openBoardPicker directly and would bypass
  // the slot that install() fills.
  anchor_ = Gtk::make_managed<Gtk::Box>();
  show(*anchor_);
  ASSERT_TRUE(community::postDetailSlots().openMovePostPicker);
  community::postDetailSlots().openMovePostPicker(*anchor_, 900, 2);
  settle();
  // The dialog is found through its anchor, as this test takes no route from the slot.
  const auto dialogs = ui::openDialogs(*anchor_);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(uitest::findLabel(*dialogs[0]->content(), "移动至"), nullptr);
  dialogs[0]->pop();
  settle();
}

}  // namespace
}  // namespace tabtest
