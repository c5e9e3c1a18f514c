#include "ui/lists/paged_list_view.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/async/manual_clock.h"
#include "tests/ui/lists/fake_pages.h"
#include "tests/ui/text/gtkmm_ready.h"

namespace {

using testsupport::FakePages;

template <class Base>
class RecordsPage : public Base {
 public:
  explicit RecordsPage(FakePages& s) : fetch_(s.fetch()) {}

 protected:
  core::Task<ui::PagedListModel::Rows> fetchPage(int page, int size) override {
    return fetch_(page, size);
  }
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t) override {
    return new Gtk::Label(std::to_string(item["id"].get<int>()));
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
  server.answer(FakePages::rows(0));
  EXPECT_TRUE(page->showsEmptyState());

  page->loadPage(false).detach();
  server.answer(FakePages::rows(20));
  EXPECT_FALSE(page->showsEmptyState());
  EXPECT_EQ(page->rowCount(), 20);
  EXPECT_EQ(page->footerText(), "加载");
  clock.advance(std::chrono::milliseconds(600));
  EXPECT_FALSE(page->headerShown());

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
  page.open();
  server.answer(FakePages::rows(20));
  EXPECT_EQ(page.footerText(), "点击加载更多");
  page.tapFooter();
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests.front().page, 2);
}

}  // namespace
