// The reward record lists on real widgets: amounts, the comment text that shrinks and is
// cut with "展开", expanded rows kept by position through a reload, a click in the pane and
// in the dialog, and refused pages counted as failed loads.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "app/nav/nav_state.h"
#include "features/community/community_slots.h"
#include "features/community/install.h"
#include "features/community/reward_records.h"
#include "features/community/views/reward_lists.h"
#include "features/me/views/coin_records_page.h"
#include "tests/features/community/my_lists/my_lists_env.h"
#include "tests/support/loop.h"
#include "ui/common/tap_area.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using mylists::Json;
using mylists::kMe;
using mylists::reward;

// Record i carries amount i and post id firstPost + i: rewards(3, 40) gives amounts 0, 1 and 2 for
// posts 40, 41 and 42. The tests rely on this to tell which post a tapped row must open.
Json rewards(int count, std::int64_t firstPost, const std::string& text = "") {
  Json out = Json::array();
  for (int i = 0; i < count; ++i) out.push_back(reward(i, firstPost + i, text));
  return out;
}

class RewardListsTest : public mylists::MyListsTest {
 protected:
  void SetUp() override {
    MyListsTest::SetUp();
    // A skip raised in the base set-up returns from that function alone, so without this check
    // install() would still run for a skipped test.
    if (IsSkipped()) return;
    community::install();
  }
  // Waits for the answers of `count` requests and what they change.
  void waitLoaded(ui::PagedListBase& list, std::size_t count) {
    // The count is cumulative over the test, which is why later calls pass 2, 3 and so on. A
    // request is counted before its answer has been applied, so the header (first page) and the
    // footer (further pages) must also have left their busy states before rows are read.
    waitFor([&] {
      auto& c = list.model().controller();
      return asked(standin::kRewardRecordPath) >= count &&
             c.header() != ui::HeaderStatus::refreshing && c.footer() != ui::FooterStatus::loading;
    });
    settle();
  }
  // Activates the first tap area found inside the row, with no pointer event. A failed ASSERT here
  // ends this helper alone; the calling test runs on.
  static void tapRow(Gtk::Widget& row) {
    auto* area = dynamic_cast<ui::TapArea*>(uitest::findWidget(
        row, [](Gtk::Widget& w) { return dynamic_cast<ui::TapArea*>(&w) != nullptr; }));
    ASSERT_NE(area, nullptr);
    area->activate();
  }
  // Looks for a button with this text first and for a label only if there is none, since the
  // expand control is a button and amounts are labels. The result depends on the found widget's
  // own visible flag, so a hidden one counts as not shown, as does a null root.
  static bool shows(Gtk::Widget* root, const std::string& text) {
    if (!root) return false;
    Gtk::Widget* w = uitest::findButton(*root, text);
    if (!w) w = uitest::findLabel(*root, text);
    return w && w->get_visible();
  }
};

TEST(RewardAmountTest, SignAndColour) {
  struct Case {
    Json amount;
    const char* text;
    bool gain;
  };
  // Zero counts as a gain and takes a plus sign, and a whole double loses its fraction, so 2.0
  // gives "+2". A loss has no sign added because the number brings its own minus. Amounts that are
  // not numbers, here a string and null, read as 0.
  const Case cases[] = {{0.0, "+0", true},  {0, "+0", true},      {2.0, "+2", true},
                        {1.5, "+1.5", true}, {-2.0, "-2", false}, {-0.5, "-0.5", false},
                        {"x", "+0", true},   {nullptr, "+0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount.dump());
    const community::RewardAmountLook look = community::rewardAmountLook(c.amount);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.gain, c.gain);
  }
}

TEST_F(RewardListsTest, CommentTextShrinksBeforeItIsCut) {
  // The label is never shown; it lends its Pango context so that text is measured with the fonts a
  // real widget would use.
  Gtk::Label probe;
  auto context = probe.get_pango_context();
  using community::fitRewardText;
  EXPECT_EQ(fitRewardText(context, "谢谢分享", 380, 2).size, 14);
  EXPECT_FALSE(fitRewardText(context, "谢谢分享", 380, 2).cut);
  // The shortest text that no longer fits two lines at 14 still fits at a smaller size.
  std::string text;
  while (fitRewardText(context, text, 380, 2).size == 14) text += "字";
  // The loop stopped at the first text that left size 14, so this text is one character past the
  // limit. Searching for that limit keeps the test independent of how many characters the
  // installed font fits on a line.
  EXPECT_FALSE(fitRewardText(context, text, 380, 2).cut);
  EXPECT_LT(fitRewardText(context, text, 380, 2).size, 14);
  std::string longText;
  for (int i = 0; i < 120; ++i) longText += "长";
  // 120 characters overflow two lines even at 12, where shrinking ends and cutting begins. With 99
  // lines allowed the same text is not cut, so the cut follows from the line limit and not from
  // the length alone.
  EXPECT_TRUE(fitRewardText(context, longText, 380, 2).cut);
  EXPECT_EQ(fitRewardText(context, longText, 380, 2).size, 12);
  EXPECT_FALSE(fitRewardText(context, longText, 380, 99).cut);
}

TEST_F(RewardListsTest, ExpandOnlyWhenCutAndKeptByPositionThroughAReload) {
  std::string longText;
  for (int i = 0; i < 120; ++i) longText += "长";
  // Rows 1 and 2 are both long so that expanding one can be told apart from expanding the other;
  // rows 0 and 3 are short and need no control.
  mine_->putRewardRecords(kMe, "comment",
                          Json::array({reward(1, 1, "谢谢分享"), reward(1, 2, longText),
                                       reward(1, 3, longText), reward(1, 4, "短评")}));
  auto* list = Gtk::make_managed<community::CommentRewardList>(container(), me::kCoinRecordsEmbedded);
  show(*list);
  waitLoaded(*list, 1);
  ASSERT_EQ(list->rowCount(), 4);
  EXPECT_FALSE(shows(list->rowWidget(0), "展开"));
  EXPECT_TRUE(shows(list->rowWidget(1), "展开"));
  EXPECT_TRUE(shows(list->rowWidget(2), "展开"));
  EXPECT_EQ(bodiesOf(standin::kRewardRecordPath).front(),
            (Json{{"typ", "comment"}, {"size", 20}, {"page", 1}}));

  auto* expand = dynamic_cast<Gtk::Button*>(uitest::findButton(*list->rowWidget(2), "展开"));
  ASSERT_NE(expand, nullptr);
  expand->clicked();
  settle();
  // The set holds zero-based row indices, so 2 is the third row.
  EXPECT_EQ(list->expanded(), (std::set<int>{2}));
  EXPECT_TRUE(shows(list->rowWidget(2), "收起"));
  EXPECT_FALSE(shows(list->rowWidget(2), "展开"));

  // After a reload the third row of the new list starts expanded.
  mine_->putRewardRecords(kMe, "comment",
                          Json::array({reward(2, 5, "新的"), reward(2, 6, longText),
                                       reward(2, 7, longText)}));
  // The load runs on by itself once detached, so the rows must not be read before waitLoaded() has
  // seen the second request through.
  list->loadItems(false).detach();
  waitLoaded(*list, 2);
  ASSERT_EQ(list->rowCount(), 3);
  // Index 2 now holds post 7 where it held post 3 before, yet it starts expanded: the state
  // belongs to the position, not to the record. Row 1 is just as long and stays cut.
  EXPECT_TRUE(shows(list->rowWidget(2), "收起"));
  EXPECT_TRUE(shows(list->rowWidget(1), "展开"));
  auto* collapse = dynamic_cast<Gtk::Button*>(uitest::findButton(*list->rowWidget(2), "收起"));
  ASSERT_NE(collapse, nullptr);
  collapse->clicked();
  settle();
  EXPECT_TRUE(list->expanded().empty());
  EXPECT_TRUE(shows(list->rowWidget(2), "展开"));
}

TEST_F(RewardListsTest, InThePaneAClickOpensThePostAndThePageStays) {
  mine_->putRewardRecords(kMe, "post", rewards(3, 40));
  // The page is built through the pane's slot, not constructed directly, so the test covers the
  // registration as well as the page.
  const app::PageBuilder* build = community::communityPane(community::kCommunityRewardRecords);
  ASSERT_NE(build, nullptr);
  std::unique_ptr<Gtk::Widget> pane = (*build)(container());
  auto* page = dynamic_cast<me::CoinRecordsPage*>(pane.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->mode(), me::kCoinRecordsEmbedded);
  EXPECT_EQ(page->tabs().selectedIndex(), 1);
  show(*page);
  auto* list = dynamic_cast<community::PostRewardList*>(page->tabs().view(1));
  ASSERT_NE(list, nullptr);
  waitLoaded(*list, 1);
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_TRUE(shows(list->rowWidget(0), "+0"));
  EXPECT_TRUE(shows(list->rowWidget(0), "文章 40"));
  // Row 1 of rewards(3, 40) is post 40 + 1 = 41, the id expected in the cover arguments below.
  tapRow(*list->rowWidget(1));
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::post);
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(), (Json{{"postId", 41}}));
  EXPECT_TRUE(page->get_mapped());
  // The local unique_ptr owns the pane, unlike the managed widgets of the other tests, so it is
  // taken out of the window before the pointer destroys it at the end of the test.
  window_->window().remove();
}

TEST_F(RewardListsTest, InTheDialogAClickClosesIt) {
  mine_->putRewardRecords(kMe, "comment", Json::array({reward(-2.0, 77, "好评")}));
  // The dialog needs a widget that already sits in a window to open over, and this empty box
  // serves as one.
  auto* base = Gtk::make_managed<Gtk::Box>();
  show(*base);
  // Index 2 is the comment tab, the same index that view(2) reads below; the post list is at 1.
  auto route = me::showCoinRecordsDialog(*base, 2);
  settle();
  auto* page = dynamic_cast<me::CoinRecordsPage*>(uitest::findWidget(
      *route->content(), [](Gtk::Widget& w) { return dynamic_cast<me::CoinRecordsPage*>(&w) != nullptr; }));
  ASSERT_NE(page, nullptr);
  auto* list = dynamic_cast<community::CommentRewardList*>(page->tabs().view(2));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->mode(), me::kCoinRecordsDialog);
  waitLoaded(*list, 1);
  ASSERT_EQ(list->rowCount(), 1);
  EXPECT_TRUE(shows(list->rowWidget(0), "-2"));
  EXPECT_FALSE(shows(list->rowWidget(0), "+-2"));
  tapRow(*list->rowWidget(0));
  settle();
  // The click closes the route and still hands post 77 to the cover, whereas in the pane the page
  // stays mapped.
  EXPECT_FALSE(route->isOpen());
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(), (Json{{"postId", 77}}));
}

TEST_F(RewardListsTest, RefusedPagesAreFailedLoadsThatKeepTheRows) {
  // A refused first page: the message and the failed refresh, not "暂无数据".
  mine_->setCode(standin::kRewardRecordPath, 0, "请稍后再试");
  auto* list = Gtk::make_managed<community::PostRewardList>(container(), me::kCoinRecordsEmbedded);
  show(*list);
  waitLoaded(*list, 1);
  // A refused page also leaves the list without rows, so failure has to be told apart from a true
  // empty answer, which is tested at the end.
  EXPECT_FALSE(list->showsEmptyState());
  EXPECT_EQ(list->model().controller().header(), ui::HeaderStatus::failed);
  EXPECT_EQ(toasts(), (std::vector<std::string>{"请稍后再试"}));

  // The retry asks page 1 again; 20 rows, then a refused page 2 keeps them.
  mine_->setCode(standin::kRewardRecordPath, 1, "");
  // With 20 records to a page, 25 records make a full first page and a second one of 5.
  mine_->putRewardRecords(kMe, "post", rewards(25, 100));
  // With the first load failed, the footer acts as the retry and asks for page 1. Once rows are
  // there, the same tap asks for the next page.
  list->tapFooter();
  waitLoaded(*list, 2);
  ASSERT_EQ(list->rowCount(), 20);
  mine_->setCode(standin::kRewardRecordPath, 0, "请稍后再试");
  list->tapFooter();
  waitLoaded(*list, 3);
  EXPECT_EQ(list->rowCount(), 20);
  EXPECT_EQ(list->footerText(), "加载失败，点击重新加载");
  mine_->setCode(standin::kRewardRecordPath, 1, "");
  list->tapFooter();
  waitLoaded(*list, 4);
  EXPECT_EQ(list->rowCount(), 25);
  // The refused page 2 is asked for again instead of page 3, so a failure does not advance the
  // page number, and 20 + 5 rows arrive without a gap or a repeat.
  EXPECT_EQ(pagesAsked(standin::kRewardRecordPath), (std::vector<int>{1, 1, 2, 2}));

  // An empty first page is "暂无数据".
  mine_->putRewardRecords(kMe, "post", Json::array());
  list->loadItems(false).detach();
  waitLoaded(*list, 5);
  EXPECT_TRUE(list->showsEmptyState());
}

}  // namespace
