#include "ui/lists/paged_list_model.h"

#include <gtest/gtest.h>

#include "tests/ui/lists/fake_pages.h"

namespace {

using testsupport::FakePages;
using ui::FooterStatus;
using ui::HeaderStatus;

class PagedListModelTest : public ::testing::Test {
 protected:
  FakePages server;
  ui::PagedListModel model{server.fetch()};

  void refresh(int rows) {
    model.load(false).detach();
    server.answer(FakePages::rows(rows));
  }
  void more(int rows, int from = 100) {
    model.load(true).detach();
    server.answer(FakePages::rows(rows, from));
  }
};

TEST_F(PagedListModelTest, FirstLoadWithoutRowsIsEmpty) {
  refresh(0);
  EXPECT_TRUE(model.empty());
  EXPECT_TRUE(model.items().empty());
  EXPECT_EQ(model.controller().header(), HeaderStatus::completed);
}

TEST_F(PagedListModelTest, ShortFirstPageThenEmptyLoadMoreSetsNoMoreAndKeepsThePage) {
  refresh(5);
  EXPECT_EQ(model.items().size(), 5u);
  EXPECT_FALSE(model.empty());
  EXPECT_EQ(model.controller().footer(), FooterStatus::idle);  // a refresh never sets no more

  model.load(true).detach();
  EXPECT_EQ(model.controller().footer(), FooterStatus::loading);
  EXPECT_EQ(server.requests.front().page, 2);
  EXPECT_EQ(server.requests.front().size, 20);
  server.answer({});
  EXPECT_EQ(model.controller().footer(), FooterStatus::noMore);
  EXPECT_EQ(model.page(), 1);
  EXPECT_EQ(model.items().size(), 5u);
}

TEST_F(PagedListModelTest, LoadMoreFooterAndPageByAnswerSize) {
  struct Case {
    int rows;
    FooterStatus footer;
    int page;
  };
  for (const Case& c : {Case{20, FooterStatus::idle, 2}, Case{19, FooterStatus::noMore, 2},
                        Case{25, FooterStatus::idle, 2}}) {
    FakePages s;
    ui::PagedListModel m{s.fetch()};
    m.load(false).detach();
    s.answer(FakePages::rows(20));
    m.load(true).detach();
    s.answer(FakePages::rows(c.rows, 20));
    EXPECT_EQ(m.controller().footer(), c.footer) << c.rows;
    EXPECT_EQ(m.page(), c.page) << c.rows;
    EXPECT_EQ(m.items().size(), static_cast<size_t>(20 + c.rows));
    EXPECT_EQ(m.items().back()["id"], 20 + c.rows - 1);
  }
}

TEST_F(PagedListModelTest, RefreshAfterSeveralPagesAsksPageOneAndReplacesRows) {
  refresh(20);
  more(20);
  more(3, 200);
  EXPECT_EQ(model.page(), 3);
  EXPECT_EQ(model.controller().footer(), FooterStatus::noMore);

  model.load(false).detach();
  EXPECT_EQ(server.requests.front().page, 1);
  server.answer(FakePages::rows(4, 500));
  EXPECT_EQ(model.page(), 1);
  ASSERT_EQ(model.items().size(), 4u);
  EXPECT_EQ(model.items().front()["id"], 500);
  EXPECT_EQ(model.controller().footer(), FooterStatus::idle);  // no more is reset
}

TEST_F(PagedListModelTest, FailedRefreshKeepsRowsAndPageSoLoadMoreAddsNoDuplicates) {
  refresh(20);
  more(20, 20);
  ASSERT_EQ(model.page(), 2);

  model.load(false).detach();
  server.failNext();
  EXPECT_EQ(model.controller().header(), HeaderStatus::failed);
  EXPECT_EQ(model.items().size(), 40u);
  EXPECT_EQ(model.page(), 2);

  model.load(true).detach();
  EXPECT_EQ(server.requests.front().page, 3);
}

TEST_F(PagedListModelTest, FailedLoadMoreAndNonObjectRowsSetFailedAndKeepState) {
  refresh(20);
  model.load(true).detach();
  server.failNext();
  EXPECT_EQ(model.controller().footer(), FooterStatus::failed);
  EXPECT_EQ(model.page(), 1);

  model.load(true).detach();
  EXPECT_EQ(server.requests.front().page, 2);
  server.answer({nlohmann::json{{"id", 1}}, nlohmann::json("not an object")});
  EXPECT_EQ(model.controller().footer(), FooterStatus::failed);
  EXPECT_EQ(model.items().size(), 20u);

  model.load(false).detach();
  server.answer({nlohmann::json(3)});
  EXPECT_EQ(model.controller().header(), HeaderStatus::failed);
  EXPECT_EQ(model.items().size(), 20u);
}

TEST_F(PagedListModelTest, AnswersAfterCloseAndStaleLoadMoreAreDropped) {
  refresh(20);
  model.load(true).detach();                // page 2 pending
  model.load(false).detach();               // a refresh overtakes it
  server.answer(FakePages::rows(20, 900));  // the late page 2
  EXPECT_EQ(model.items().size(), 20u);
  server.answer(FakePages::rows(2));
  EXPECT_EQ(model.items().size(), 2u);

  model.load(true).detach();
  model.close();
  server.answer(FakePages::rows(20, 40));
  EXPECT_EQ(model.items().size(), 2u);
}

// A failed first load leaves nothing shown: the footer's retry asks page 1 and shows it as
// the first page; the next load-more goes on from there.
TEST_F(PagedListModelTest, ARetryAfterAFailedFirstPageAsksPageOne) {
  model.load(false).detach();
  server.failNext();
  ASSERT_EQ(model.controller().header(), HeaderStatus::failed);

  model.load(true).detach();
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests.front().page, 1);
  server.answer(FakePages::rows(20));
  EXPECT_EQ(model.items().size(), 20u);
  EXPECT_EQ(model.page(), 1);
  EXPECT_EQ(model.controller().header(), HeaderStatus::completed);
  EXPECT_EQ(model.controller().footer(), FooterStatus::idle);

  more(20, 20);
  EXPECT_EQ(server.asked, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(model.page(), 2);
  EXPECT_EQ(model.items().back()["id"], 39);
}

// A load of a kind already under way starts no second request for the same rows.
TEST_F(PagedListModelTest, ALoadAlreadyUnderWayIsNotAskedTwice) {
  model.load(false).detach();
  model.load(false).detach();
  model.load(true).detach();  // nothing to go on from while the first page is coming
  EXPECT_EQ(server.requests.size(), 1u);
  server.answer(FakePages::rows(20));

  model.load(true).detach();
  model.load(true).detach();  // the edge reached twice while page 2 is coming
  EXPECT_EQ(server.requests.size(), 1u);
  server.answer(FakePages::rows(20, 20));
  EXPECT_EQ(server.asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(model.items().size(), 40u);
}

}  // namespace
