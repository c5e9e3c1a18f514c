// The paging rule of the community lists: one request in flight, the page moves on only
// with an applied answer, a reload drops every older answer, a short page ends the paging.
#include "features/community/list_pager.h"

#include <gtest/gtest.h>

namespace {

using community::ListPager;

TEST(ListPagerTest, PagesMoveOnOnlyWhenTheirAnswerIsApplied) {
  ListPager pager(20);
  const ListPager::Ticket first = pager.beginReload();
  EXPECT_EQ(first.page, 1);
  EXPECT_TRUE(pager.reloading());
  // One request in flight: an end event during page 1 sends nothing.
  EXPECT_FALSE(pager.beginLoadMore().has_value());
  pager.applied(first, 20);
  EXPECT_EQ(pager.page(), 1);
  EXPECT_TRUE(pager.hasMore());
  EXPECT_FALSE(pager.isEmpty());

  auto second = pager.beginLoadMore();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->page, 2);
  EXPECT_EQ(pager.footerStatus(), ui::FooterStatus::loading);
  EXPECT_FALSE(pager.beginLoadMore().has_value());
  // Page 2 fails: it is asked again, not skipped.
  pager.failed(*second);
  EXPECT_EQ(pager.page(), 1);
  EXPECT_EQ(pager.footerStatus(), ui::FooterStatus::failed);
  auto retry = pager.beginLoadMore();
  ASSERT_TRUE(retry.has_value());
  EXPECT_EQ(retry->page, 2);
  // An answer of exactly 20 keeps the paging on; an empty one ends it and leaves isEmpty.
  pager.applied(*retry, 20);
  auto third = pager.beginLoadMore();
  ASSERT_TRUE(third.has_value());
  pager.applied(*third, 0);
  EXPECT_FALSE(pager.hasMore());
  EXPECT_FALSE(pager.isEmpty());
  EXPECT_EQ(pager.page(), 3);
  EXPECT_EQ(pager.footerStatus(), ui::FooterStatus::noMore);
  EXPECT_FALSE(pager.beginLoadMore().has_value());

  // A reload after the end asks page 1 again and allows further pages.
  const ListPager::Ticket again = pager.beginReload();
  EXPECT_EQ(again.page, 1);
  pager.applied(again, 0);
  EXPECT_TRUE(pager.isEmpty());
  EXPECT_FALSE(pager.hasMore());
}

TEST(ListPagerTest, AReloadDropsEveryOlderAnswer) {
  ListPager pager(10);
  const ListPager::Ticket first = pager.beginReload();
  pager.applied(first, 10);
  auto more = pager.beginLoadMore();
  ASSERT_TRUE(more.has_value());
  const ListPager::Ticket reloadA = pager.beginReload();
  const ListPager::Ticket reloadB = pager.beginReload();
  EXPECT_FALSE(pager.accepts(*more));
  EXPECT_FALSE(pager.accepts(reloadA));
  EXPECT_TRUE(pager.accepts(reloadB));
  // Late answers of the older requests change nothing.
  pager.applied(*more, 3);
  pager.failed(reloadA);
  EXPECT_TRUE(pager.loading());
  EXPECT_TRUE(pager.hasMore());
  EXPECT_EQ(pager.page(), 1);
  pager.applied(reloadB, 4);
  EXPECT_FALSE(pager.loading());
  EXPECT_FALSE(pager.hasMore());
}

TEST(ListPagerTest, AFailedFirstLoadIsAskedAgainAsPageOne) {
  ListPager pager(10);
  int changes = 0;
  pager.setOnChange([&] { ++changes; });
  const ListPager::Ticket first = pager.beginReload();
  pager.failed(first);
  auto next = pager.beginLoadMore();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->page, 1);
  EXPECT_EQ(changes, 3);
}

}  // namespace
