#include "ui/lists/paged_list_view.h"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/lists/fake_pages.h"
#include "tests/ui/text/gtkmm_ready.h"
#include "ui/sticker/lottie_asset_view.h"

namespace {

using testsupport::FakePages;

constexpr int kRecordRowHeight = 30;
constexpr int kRecordsWidth = 360;
constexpr int kRecordsHeight = 400;
int liveRecordRows = 0;

// A row showing its item's id, selectable (so it can hold focus and a selection), counted
// while it exists.
class RecordRow : public Gtk::Label {
 public:
  explicit RecordRow(int id) : Gtk::Label(std::to_string(id)) {
    ++liveRecordRows;
    set_selectable(true);
    set_size_request(-1, kRecordRowHeight);
  }
  ~RecordRow() override { --liveRecordRows; }
};

template <class Base>
class RecordsPage : public Base {
 public:
  explicit RecordsPage(FakePages& s, ui::PagedRows rows = ui::PagedRows::lazy)
      : Base(rows), fetch_(s.fetch()) {}

 protected:
  core::Task<ui::PagedListModel::Rows> fetchPage(int page, int size) override {
    return fetch_(page, size);
  }
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t) override {
    return new RecordRow(item["id"].get<int>());
  }

 private:
  ui::PagedListModel::FetchPage fetch_;
};

TEST(PagedListView, FooterTextsFollowTheStatusTables) {
  using F = ui::FooterStatus;
  EXPECT_EQ(ui::pagedFooterLook(F::idle).text, "加载");
  EXPECT_FALSE(ui::pagedFooterLook(F::idle).tapLoads);
  EXPECT_EQ(ui::pagedFooterLook(F::loading).text, "正在加载...");
  EXPECT_EQ(ui::pagedFooterLook(F::failed).text, "加载失败，点击重新加载");
  EXPECT_TRUE(ui::pagedFooterLook(F::failed).tapLoads);
  EXPECT_EQ(ui::pagedFooterLook(F::noMore).text, "暂无更多数据");
  EXPECT_TRUE(ui::pagedFooterLook(F::noMore).tapLoads);
  EXPECT_EQ(ui::pagedFooterLook(F::canLoad).text, "暂无更多数据");
  EXPECT_FALSE(ui::pagedFooterLook(F::canLoad).tapLoads);
  EXPECT_EQ(ui::tapToLoadFooterLook(F::idle).text, "点击加载更多");
  EXPECT_TRUE(ui::tapToLoadFooterLook(F::idle).tapLoads);
  EXPECT_EQ(ui::tapToLoadFooterLook(F::loading).text, "正在加载...");
}

TEST(PagedListView, OpensWithARefreshShowsRowsEmptyStateAndRetriesFromTheFooter) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  core::ScopedManualClock clock;
  FakePages server;
  Gtk::Window window;
  auto* page = Gtk::make_managed<RecordsPage<ui::PagedListState>>(server);
  window.add(*page);
  window.show_all();
  testsupport::drainLoop();
  ASSERT_EQ(server.asked, std::vector<int>{1});
  EXPECT_TRUE(page->headerShown());
  // The header plays the cloud while it shows.
  const ui::LottieAssetView* cloud = page->headerAnimation();
  ASSERT_NE(cloud, nullptr);
  ASSERT_TRUE(cloud->loaded());
  EXPECT_TRUE(cloud->playing());
  EXPECT_TRUE(cloud->get_mapped());
  // Its size comes with the window's first allocation, which a loaded X server can delay.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return cloud->get_allocated_width() == 30; }))
      << cloud->get_allocated_width();
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_GT(cloud->frameIndex(), 0u);
  server.answer(FakePages::rows(0));
  EXPECT_TRUE(page->showsEmptyState());

  page->loadPage(false).detach();
  server.answer(FakePages::rows(20));
  EXPECT_FALSE(page->showsEmptyState());
  EXPECT_EQ(page->rowCount(), 20);
  EXPECT_EQ(page->footerText(), "加载");
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_FALSE(page->headerShown());
  EXPECT_FALSE(cloud->playing());  // held still on its first frame
  EXPECT_EQ(cloud->frameIndex(), 0u);

  page->tapFooter();  // "加载" is no button
  EXPECT_EQ(server.requests.size(), 0u);
  page->loadPage(true).detach();
  EXPECT_EQ(page->footerText(), "正在加载...");
  server.answer(FakePages::rows(3, 20));
  EXPECT_EQ(page->rowCount(), 23);
  EXPECT_EQ(page->footerText(), "暂无更多数据");

  page->tapFooter();  // no more: asks the next page again
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests.front().page, 3);
  server.failNext();
  EXPECT_EQ(page->footerText(), "加载失败，点击重新加载");
  EXPECT_EQ(page->rowCount(), 23);

  page->loadPage(false).detach();  // a refresh replaces the rows
  server.answer(FakePages::rows(2, 700));
  EXPECT_EQ(page->rowCount(), 2);
}

TEST(PagedListView, TapToLoadFooterInvitesATap) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  FakePages server;
  RecordsPage<ui::TapToLoadListState> page(server);
  EXPECT_EQ(page.headerAnimation(), nullptr);  // the container's own header, a spinner
  page.open();
  server.answer(FakePages::rows(20));
  EXPECT_EQ(page.footerText(), "点击加载更多");
  page.tapFooter();
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests.front().page, 2);
  server.answer(FakePages::rows(20, 20));

  // A short first page ends the paging at once, here as after a later page; a full one
  // makes the footer ready again.
  page.loadItems(false).detach();
  server.answer(FakePages::rows(5));
  EXPECT_EQ(page.rowCount(), 5);
  EXPECT_EQ(page.footerText(), "暂无更多数据");
  page.loadItems(false).detach();
  server.answer(FakePages::rows(20));
  EXPECT_EQ(page.footerText(), "点击加载更多");

  // The list with the app bar keeps its footer ready after a short refresh.
  FakePages other;
  RecordsPage<ui::PagedListState> paged(other);
  paged.open();
  other.answer(FakePages::rows(5));
  EXPECT_EQ(paged.footerText(), "加载");
}

std::string rowText(ui::PagedListBase& page, int index) {
  auto* label = dynamic_cast<Gtk::Label*>(page.rowWidget(index));
  return label ? std::string(label->get_text()) : std::string("<none>");
}

TEST(PagedListView, AppendedPagesKeepOrderSelectionAndFocusInBothRowModes) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  for (ui::PagedRows mode : {ui::PagedRows::lazy, ui::PagedRows::simple}) {
    SCOPED_TRACE(mode == ui::PagedRows::lazy ? "lazy" : "simple");
    core::ScopedManualClock clock;
    FakePages server;
    Gtk::Window window;
    window.set_default_size(kRecordsWidth, kRecordsHeight);
    auto* page = Gtk::make_managed<RecordsPage<ui::PagedListState>>(server, mode);
    window.add(*page);
    window.show_all();
    testsupport::layoutNow(window);
    server.answer(FakePages::rows(20));
    testsupport::layoutNow(window);
    auto* focused = dynamic_cast<Gtk::Label*>(page->rowWidget(2));
    ASSERT_NE(focused, nullptr);
    focused->grab_focus();
    focused->select_region(0, 1);

    for (int p = 2; p <= 4; ++p) {
      page->loadPage(true).detach();
      server.answer(FakePages::rows(20, (p - 1) * 20));
      testsupport::layoutNow(window);
    }
    EXPECT_EQ(server.asked, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_EQ(page->rowCount(), 80);
    // The row on screen is the same widget: appending rebuilt nothing above the new rows.
    EXPECT_EQ(page->rowWidget(2), focused);
    EXPECT_EQ(window.get_focus(), focused);
    int from = -1, to = -1;
    EXPECT_TRUE(focused->get_selection_bounds(from, to));
    EXPECT_EQ(std::make_pair(from, to), std::make_pair(0, 1));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rowText(*page, i), std::to_string(i));

    // At the end the last rows show the last items, in order.
    auto adj = page->scroller().get_vadjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size());
    testsupport::layoutNow(window);
    for (int i = 70; i < 80; ++i) EXPECT_EQ(rowText(*page, i), std::to_string(i));
  }
}

TEST(PagedListView, LazyRowsKeepTheScrollPositionThroughARefresh) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  core::ScopedManualClock clock;
  FakePages server;
  Gtk::Window window;
  window.set_default_size(kRecordsWidth, kRecordsHeight);
  auto* page = Gtk::make_managed<RecordsPage<ui::PagedListState>>(server);
  window.add(*page);
  window.show_all();
  testsupport::layoutNow(window);
  server.answer(FakePages::rows(20));
  clock.advance(std::chrono::milliseconds(600));  // the header goes
  testsupport::layoutNow(window);
  auto adj = page->scroller().get_vadjustment();
  constexpr double kScrolled = 5.5 * kRecordRowHeight;
  adj->set_value(kScrolled);
  testsupport::layoutNow(window);
  const std::string firstShown = rowText(*page, 5);

  page->loadPage(false).detach();
  server.answer(FakePages::rows(20));
  clock.advance(std::chrono::milliseconds(600));
  testsupport::layoutNow(window);
  EXPECT_DOUBLE_EQ(adj->get_value(), kScrolled);
  EXPECT_EQ(rowText(*page, 5), firstShown);
}

TEST(PagedListView, AFlingThroughTenThousandRowsKeepsFewRowWidgets) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  constexpr int kServerRows = 10000;
  constexpr int kPageRows = 20;
  // Three viewports of rows (the viewport and a margin of one on each side), and a few.
  constexpr int kMaxLiveRows = 3 * kRecordsHeight / kRecordRowHeight + 8;
  core::ScopedManualClock clock;
  FakePages server;
  Gtk::Window window;
  window.set_default_size(kRecordsWidth, kRecordsHeight);
  const int liveBefore = liveRecordRows;
  auto* page = Gtk::make_managed<RecordsPage<ui::TapToLoadListState>>(server);
  window.add(*page);
  window.show_all();
  testsupport::layoutNow(window);
  auto adj = page->scroller().get_vadjustment();
  int peak = 0;
  for (int round = 0; round < 2 * kServerRows / kPageRows && !server.requests.empty(); ++round) {
    const int p = server.requests.front().page;
    const int from = (p - 1) * kPageRows;
    server.answer(FakePages::rows(std::clamp(kServerRows - from, 0, kPageRows), from));
    testsupport::layoutNow(window);
    adj->set_value(adj->get_upper() - adj->get_page_size());
    testsupport::layoutNow(window);
    peak = std::max(peak, liveRecordRows - liveBefore);
  }
  std::vector<int> expected(kServerRows / kPageRows + 1);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
  EXPECT_EQ(server.asked, expected);
  EXPECT_EQ(page->rowCount(), kServerRows);
  EXPECT_EQ(page->footerText(), "暂无更多数据");
  EXPECT_EQ(rowText(*page, kServerRows - 1), std::to_string(kServerRows - 1));
  EXPECT_GT(peak, 0);
  EXPECT_LE(peak, kMaxLiveRows);
  EXPECT_LE(liveRecordRows - liveBefore, kMaxLiveRows);
}

}  // namespace
