#include <gtest/gtest.h>

#include "features/me/reward_lists.h"
#include "features/me/views/coin_records_page.h"
#include "tests/features/me/coin_pages/coin_env.h"
#include "ui/controls/tab_bar.h"

namespace {

using nlohmann::json;
using standin::coinRecord;
using standin::kCoinRecordsPath;

// Builds n distinct records starting at number from: number i is one second older than number i -
// 1 and has i as its amount, so records(3) gives amounts 0, 1 and 2.
std::vector<json> records(int n, int from = 0) {
  std::vector<json> out;
  for (int i = from; i < from + n; ++i)
    out.push_back(coinRecord("记录" + std::to_string(i), 1700000000 - i, i));
  return out;
}

class CoinRecordsTest : public metest::CoinEnv {
 protected:
  // Opens a fresh dialog and returns the list in its first tab. The result is null if the page is
  // not found or the tab holds something else, so callers assert on it before use.
  me::CoinChangeList* openList() {
    me::showCoinRecordsDialog(*page_);
    auto* page = topAs<me::CoinRecordsPage>();
    if (!page) return nullptr;
    return dynamic_cast<me::CoinChangeList*>(page->tabs().view(0));
  }
  // Returns the bodies as raw text, so a comparison also catches a changed key order, a repeated
  // request or an extra one.
  std::vector<std::string> bodies() const {
    std::vector<std::string> out;
    for (const auto& r : service_->requestsTo(kCoinRecordsPath)) out.push_back(r.body);
    return out;
  }
};

// Twenty records fill page 1 exactly, so the list cannot yet know that it has reached the end and
// must offer more. The empty page 2 then ends the list without touching the 20 rows or bringing up
// the empty state.
TEST_F(CoinRecordsTest, ExactlyTwentyRecordsOfferMoreAndAnEmptyNextPageEnds) {
  me_->setCoinRecords(records(20));
  auto* list = openList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] {
    return list->rowCount() == 20 && list->footerText() == "点击加载更多";
  })) << list->footerText();
  list->tapFooter();
  ASSERT_TRUE(waitFor([&] { return list->footerText() == "暂无更多数据"; })) << list->footerText();
  EXPECT_EQ(list->rowCount(), 20);
  EXPECT_FALSE(list->showsEmptyState());
  // Always 20 a page, integers in this key order.
  EXPECT_EQ(bodies(),
            (std::vector<std::string>{R"({"size":20,"page":1})", R"({"size":20,"page":2})"}));
}

// With 25 records page 1 brings 20 rows and page 2 the other 5. Page 2 is refused once, and the
// retry has to fill the gap: 20 + 5 = 25.
TEST_F(CoinRecordsTest, ARefusedPageToastsItsMessageAndOffersTheRetryKeepingTheRows) {
  me_->setCoinRecords(records(25));
  auto* list = openList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return list->rowCount() == 20; }));
  // Set after the first page has arrived, so that the refusal hits page 2.
  me_->refuse(kCoinRecordsPath, 0, "服务繁忙，请稍后再试");
  list->tapFooter();
  ASSERT_TRUE(waitFor([&] { return list->footerText() == "加载失败，点击重新加载"; }))
      << list->footerText();
  EXPECT_TRUE(toasted("服务繁忙，请稍后再试"));
  EXPECT_EQ(list->rowCount(), 20);
  me_->restore(kCoinRecordsPath);
  list->tapFooter();
  ASSERT_TRUE(waitFor([&] { return list->rowCount() == 25; }));
  EXPECT_EQ(list->footerText(), "暂无更多数据");
  // The retry repeats page 2; had the refusal advanced the page number, this body would ask for
  // page 3 and the five rows would be lost.
  EXPECT_EQ(bodies().back(), R"({"size":20,"page":2})");
}

// Keeps a refusal apart from an empty answer: the empty state and the end-of-list footer would
// both tell the user that there are no records, although three exist.
TEST_F(CoinRecordsTest, ARefusedFirstPageIsAFailureNotAnEmptyHistory) {
  me_->setCoinRecords(records(3));
  me_->refuse(kCoinRecordsPath, 500, "系统错误");
  auto* list = openList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return toasted("系统错误"); }));
  // The toast may come before the list has finished handling the answer, so pending work runs
  // before the checks that something is absent.
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_FALSE(list->showsEmptyState());
  EXPECT_NE(list->footerText(), "暂无更多数据");
  // The footer asks page 1 again.
  me_->restore(kCoinRecordsPath);
  list->tapFooter();
  ASSERT_TRUE(waitFor([&] { return list->rowCount() == 3; }));
  EXPECT_EQ(bodies(),
            (std::vector<std::string>{R"({"size":20,"page":1})", R"({"size":20,"page":1})"}));
  // A first page that is really empty says so.
  me_->setCoinRecords({});
  // Starts another load without waiting for its result; the wait below sees it end in the empty
  // state.
  list->loadItems(false).detach();
  ASSERT_TRUE(waitFor([&] { return list->showsEmptyState(); }));
}

// Covers the three sides of the sign rule: zero counts as a gain and shows "+0", a negative amount
// keeps its own minus, and a fraction keeps its decimals.
TEST_F(CoinRecordsTest, AmountsShowTheirSignAndColour) {
  me_->setCoinRecords({coinRecord("抽奖未中奖", 1700000000, 0),
                       coinRecord("打赏文章", 1700000000, -5),
                       coinRecord("文章被打赏", 1700000000, 12.5)});
  auto* list = openList();
  ASSERT_NE(list, nullptr);
  // Waits for the last row's widget as well as the count, because the loop below reads the widgets
  // themselves.
  ASSERT_TRUE(waitFor([&] { return list->rowCount() == 3 && list->rowWidget(2); }));
  struct Case {
    int row;
    const char* reason;
    const char* amount;
    bool red;
  };
  for (const Case& c : {Case{0, "抽奖未中奖", "+0", true}, Case{1, "打赏文章", "-5", false},
                        Case{2, "文章被打赏", "+12.5", true}}) {
    Gtk::Widget* row = list->rowWidget(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    EXPECT_NE(uitest::findLabel(*row, c.reason), nullptr) << c.row;
    Gtk::Widget* amount = uitest::findLabel(*row, c.amount);
    ASSERT_NE(amount, nullptr) << c.amount;
    // The class sits on the label's parent, so the colour read next from the label also proves
    // that the style reaches the text.
    EXPECT_EQ(amount->get_parent()->get_style_context()->has_class("coin-gain"), c.red) << c.amount;
    // The red of a gain and the default colour of a spend, as drawn.
    const Gdk::RGBA colour = amount->get_style_context()->get_color(amount->get_state_flags());
    // Channels run from 0 to 1. The limit on green is needed because white text has full red too:
    // (1, 1, 1) passes the first test and fails the second.
    const bool drawnRed = colour.get_red() > 0.8 && colour.get_green() < 0.3;
    EXPECT_EQ(drawnRed, c.red) << c.amount;
  }
}

// Opens the page both ways in turn. The dialog brings its own title bar and fixed size; the
// embedded page has neither and takes its width from page_.
TEST_F(CoinRecordsTest, TheDialogHasItsTitleBarTheEmbeddedPageNone) {
  me_->setCoinRecords(records(2));
  me::showCoinRecordsDialog(*page_);
  auto* dialog = topAs<me::CoinRecordsPage>();
  ASSERT_NE(dialog, nullptr);
  uitest::settle();
  EXPECT_TRUE(dialog->hasTitleBar());
  EXPECT_NE(uitest::findLabel(*dialog, "金币记录"), nullptr);
  EXPECT_EQ(dialog->get_allocated_width(), me::kCoinDialogWidth);
  EXPECT_EQ(dialog->get_allocated_height(), me::kCoinDialogHeight);
  EXPECT_EQ(dialog->tabs().selectedIndex(), 0);
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  uitest::settle();
  testsupport::drainLoop();
  // Counted once the dialog is closed and the loop drained, so a late request of the dialog's is
  // not blamed on the embedded page.
  const auto asked = requests(kCoinRecordsPath);

  // Embedded: no title bar, the size its parent gives, opened on "文章打赏".
  auto* embedded = Gtk::make_managed<me::CoinRecordsPage>(me::kCoinRecordsEmbedded, 1);
  embedded->set_vexpand(true);
  page_->pack_start(*embedded, Gtk::PACK_EXPAND_WIDGET);
  embedded->show();
  uitest::settle();
  EXPECT_FALSE(embedded->hasTitleBar());
  EXPECT_EQ(uitest::findLabel(*embedded, "金币记录"), nullptr);
  EXPECT_EQ(embedded->get_allocated_width(), page_->get_allocated_width());
  EXPECT_EQ(embedded->tabs().selectedIndex(), 1);
  // The reward list's slot is empty: a labelled placeholder, and no coin records asked.
  EXPECT_EQ(embedded->tabs().view(0), nullptr);
  ASSERT_NE(embedded->tabs().view(1), nullptr);
  EXPECT_NE(uitest::findLabel(*embedded->tabs().view(1), "文章打赏"), nullptr);
  testsupport::drainLoop();
  EXPECT_EQ(requests(kCoinRecordsPath), asked);
  // The indicator lies under the selected label, as wide as it.
  Gtk::Widget* label = embedded->tabs().tabButton(1).get_child();
  int x = 0, y = 0;
  // Moves the label's origin into the tab bar's coordinates, the ones in which the indicator's
  // span is compared.
  label->translate_coordinates(embedded->tabs(), 0, 0, x, y);
  const auto [indicatorX, indicatorWidth] = embedded->tabs().indicatorSpan();
  EXPECT_EQ(indicatorX, x);
  EXPECT_EQ(indicatorWidth, label->get_allocated_width());
}

// Fills both reward slots with builders that log their calls, then moves through the tabs by swipe
// and click.
TEST_F(CoinRecordsTest, TheRewardTabsComeFromTheSlotWithThePageMode) {
  std::vector<int> modes;
  me::rewardListSlots().postRewardList = [&](int mode) -> Gtk::Widget* {
    modes.push_back(mode);
    return Gtk::make_managed<Gtk::Label>("帖子打赏列表");
  };
  me::rewardListSlots().commentRewardList = [&](int mode) -> Gtk::Widget* {
    // The added 10 tells the two builders apart in one list: the expected {1, 11} means the post
    // list was built first and the comment list second, once each and both with mode 1, even
    // though tab 1 is visited twice.
    modes.push_back(10 + mode);
    return Gtk::make_managed<Gtk::Label>("评论打赏列表");
  };
  me::showCoinRecordsDialog(*page_, 0);
  auto* page = topAs<me::CoinRecordsPage>();
  ASSERT_NE(page, nullptr);
  uitest::settle();
  // A swipe to the left goes to the next tab, one to the right back; a slow drag does not.
  page->tabs().swiped(-900, 40);
  EXPECT_EQ(page->tabs().selectedIndex(), 1);
  // Same direction as the swipe above but at -100 instead of -900, too little to change the tab.
  page->tabs().swiped(-100, 0);
  EXPECT_EQ(page->tabs().selectedIndex(), 1);
  uitest::clickMiddle(page->tabs().tabButton(2));
  EXPECT_EQ(page->tabs().selectedIndex(), 2);
  page->tabs().swiped(-900, 0);  // past the last: stays
  EXPECT_EQ(page->tabs().selectedIndex(), 2);
  page->tabs().swiped(900, 0);
  EXPECT_EQ(page->tabs().selectedIndex(), 1);
  EXPECT_EQ(modes, (std::vector<int>{1, 11}));
  EXPECT_NE(uitest::findLabel(*page, "帖子打赏列表"), nullptr);
  // The slots outlive the test while their lambdas hold a reference to the local modes, so they
  // are emptied before it goes out of scope.
  me::rewardListSlots() = {};
}

// The ages are taken from the current time to get different kinds of date text: 30 seconds, 25
// minutes, 2 hours, 25 hours and 400 days.
TEST_F(CoinRecordsTest, Snapshots) {
  const std::int64_t now = std::time(nullptr);
  me_->setCoinRecords(
      {coinRecord("每日签到", now - 30, 5), coinRecord("兑换商品：键盘贴纸", now - 1500, -120),
       coinRecord("文章被打赏", now - 7200, 12.5), coinRecord("抽奖未中奖", now - 90000, 0),
       coinRecord("打赏文章", now - 400 * 86400, -20)});
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::usePalette(mode);
    const ui::Argb background = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->rowCount() == 5; }));
    // The refresh indicator lingers a moment after the page arrives.
    testsupport::runLoopUntil(
        [&] {
          uitest::settle();
          return !list->headerShown();
        },
        std::chrono::milliseconds(1500));
    snap(std::string("coin_records_dialog_") + (dark ? "dark" : "light"), background);
    // The dialog is closed before the embedded page is added, so the second picture shows that
    // page alone.
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
    auto* embedded = Gtk::make_managed<me::CoinRecordsPage>(me::kCoinRecordsEmbedded, 0);
    page_->pack_start(*embedded, Gtk::PACK_EXPAND_WIDGET);
    embedded->show();
    auto* embeddedList = dynamic_cast<me::CoinChangeList*>(embedded->tabs().view(0));
    ASSERT_NE(embeddedList, nullptr);
    ASSERT_TRUE(waitFor([&] { return embeddedList->rowCount() == 5; }));
    // The refresh indicator lingers a moment after the page arrives.
    testsupport::runLoopUntil(
        [&] {
          uitest::settle();
          return !embeddedList->headerShown();
        },
        std::chrono::milliseconds(1500));
    snap(std::string("coin_records_embedded_") + (dark ? "dark" : "light"), background);
    page_->remove(*embedded);
    delete embedded;
  }
  // The loop ends on the dark palette, which would otherwise carry over into later tests.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
