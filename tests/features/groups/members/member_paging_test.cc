// Paging of the member list and of the shared list the pickers fill: 50 members ask for
// page 2, whose empty answer ends paging, 30 never do; a search answered out of order
// keeps the newest text's members; a fling at the end asks once per page; 10,000 members
// scroll with widgets for the visible rows only.
#include "features/groups/views/group_member_list_page.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_transfer_owner_page.h"
#include "tests/features/groups/members/members_env.h"

namespace {

using memberstest::kGroup;
using namespace std::chrono_literals;

class MemberPagingTest : public memberstest::GroupMembersTest {
 protected:
  // Page numbers in the order they were logged. Comparing the whole vector catches a page asked
  // twice as well as one never asked.
  std::vector<int> pagesAsked() {
    std::vector<int> pages;
    for (const auto& r : listRequests()) pages.push_back(r.pagination().page());
    return pages;
  }
};

TEST_F(MemberPagingTest, FiftyMembersAskForAnEmptyPageTwoThirtyNever) {
  for (int size : {50, 30}) {
    SCOPED_TRACE(size);
    // Both sizes run in one fixture, so the log is emptied first; otherwise the round of 30 would
    // still find pages 1 and 2 of the round of 50.
    service_->clearRequests();
    members_->putMembers(kGroup, numberedMembers(kGroup, size));
    auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
    ASSERT_TRUE(waitFor([&] { return page.members().state().size() == std::size_t(size); }));
    EXPECT_EQ(listRequests()[0].pagination().size(), 50);
    // A full first page of 50 cannot tell whether more members follow, so hasMore stays true; 30
    // is short of the page size and settles it.
    EXPECT_EQ(page.picker().state().hasMore, size == 50);
    reachEnd(page.listView());
    // Page 2's empty answer ends paging; a short first page already did.
    ASSERT_TRUE(waitFor([&] { return !page.picker().state().hasMore; }));
    // Reached again after paging has ended: this must add no request, and settling gives a stray
    // one time to show up in the log.
    reachEnd(page.listView());
    settleAnswers();
    EXPECT_EQ(pagesAsked(), size == 50 ? std::vector<int>({1, 2}) : std::vector<int>({1}));
    EXPECT_FALSE(page.picker().state().hasMore);
    EXPECT_EQ(page.members().state().size(), std::size_t(size));
  }
}

TEST_F(MemberPagingTest, OnlyTheNewestSearchIsShown) {
  // The names decide the matches: b0 to b2 contain no "a", "ab甲" matches both texts and "a乙" only
  // the shorter one. An answer for "a" would thus show x1 and x2, one for "ab" just x1.
  auto list = numberedMembers(kGroup, 3, "b");
  list.push_back(standin::groupMember(kGroup, "x1", "ab甲"));
  list.push_back(standin::groupMember(kGroup, "x2", "a乙"));
  members_->putMembers(kGroup, list);
  members_->setDelay([](const std::string& keyword, int) {
    // "ab" is answered after 50 ms and "a" after 600 ms, which turns the order of the answers
    // round; other keywords, the opening load's included, get no delay.
    return keyword == "a" ? 600ms : (keyword == "ab" ? 50ms : 0ms);
  });
  for (bool picker : {false, true}) {
    SCOPED_TRACE(picker ? "shared list" : "member page");
    service_->clearRequests();
    Gtk::Entry* field = nullptr;
    std::function<std::vector<std::string>()> shown;
    if (picker) {
      auto& page = showPage<groups::TransferOwnerPage>(row(kGroup), groups::kModeGroupTransfer);
      field = &page.searchField();
      // Read from the provider for this group and not from the picker page, so the checks below
      // run unchanged on either list.
      shown = [this] {
        std::vector<std::string> ids;
        for (const auto& m : container_->get(groups::groupMembersProvider, kGroup)->state())
          ids.push_back(m->user().userid());
        return ids;
      };
    } else {
      auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
      field = &page.searchField();
      shown = [&page] {
        std::vector<std::string> ids;
        for (const auto& m : page.members().state()) ids.push_back(m->user().userid());
        return ids;
      };
    }
    ASSERT_TRUE(waitFor([&] { return shown().size() == 5; }));
    field->set_text("a");
    field->set_text("ab");
    ASSERT_TRUE(waitFor([&] { return shown() == std::vector<std::string>{"x1"}; }));
    // The slow answer for "a" arrives last and is dropped.
    ASSERT_TRUE(waitFor([&] { return members_->keywords().size() >= 3; }));
    // The condition is never true, so the loop runs for the full 900 ms, longer than the 600 ms of
    // the answer for "a".
    testsupport::runLoopUntil([] { return false; }, 900ms);
    EXPECT_EQ(shown(), std::vector<std::string>{"x1"});
    // A text that matches nobody empties the list.
    field->set_text("zzz");
    EXPECT_TRUE(waitFor([&] { return shown().empty(); }));
  }
}

TEST_F(MemberPagingTest, ARefusedOrFailedSearchKeepsTheList) {
  members_->putMembers(kGroup, numberedMembers(kGroup, 3));
  auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
  ASSERT_TRUE(waitFor([&] { return page.members().state().size() == 3; }));
  members_->setRefusal(proto::CS_NO_PERMISSION, "群不存在");
  page.searchField().set_text("成员1");
  EXPECT_TRUE(waitToast("群不存在"));
  // The refusal is lifted before going offline, so the second search can fail by the connection
  // alone.
  members_->setRefusal(proto::CS_SUCCESS, "");
  members_->setOffline(true);
  page.searchField().set_text("成员2");
  // Counts the opening load and the two searches, which shows that the failing search was really
  // sent before the list is checked.
  ASSERT_TRUE(waitFor([&] { return members_->keywords().size() == 3; }));
  settleAnswers();
  // Of 成员0 to 成员2 each search matches one, so a result wrongly applied would not leave 3 rows.
  EXPECT_EQ(page.members().state().size(), 3u);
  // The shared list does not look at the header: a refusal empties it like an empty page.
  members_->setOffline(false);
  members_->setRefusal(proto::CS_NO_PERMISSION, "群不存在");
  auto shared = container_->get(groups::groupMembersProvider, kGroup);
  // Seeded with two rows, so the empty state awaited below has to come from the refused load.
  shared->setState(groups::toMemberList(numberedMembers(kGroup, 2)));
  auto load = core::launch(shared->loadGroupMembersInto("", 1));
  EXPECT_TRUE(waitFor([&] { return shared->state().empty(); }));
}

TEST_F(MemberPagingTest, AFlingAtTheEndAsksOncePerPage) {
  members_->putMembers(kGroup, numberedMembers(kGroup, 120));
  // Later pages take 150 ms, so a burst of six edge signals falls while one request is still out;
  // without a guard, page 2 would be logged several times.
  members_->setDelay([](const std::string&, int page) { return page > 1 ? 150ms : 0ms; });
  auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
  ASSERT_TRUE(waitFor([&] { return page.members().state().size() == 50; }));
  reachEnd(page.listView(), 6);
  ASSERT_TRUE(waitFor([&] { return page.members().state().size() == 100; }));
  reachEnd(page.listView(), 6);
  ASSERT_TRUE(waitFor([&] { return page.members().state().size() == 120; }));
  // Page 3 brought 20 members, fewer than 50, so this burst must not ask for page 4.
  reachEnd(page.listView(), 6);
  settleAnswers();
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2, 3}));
  // Every member once, in order.
  const auto& got = page.members().state();
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i]->user().userid(), "m" + std::to_string(i));
  }
}

// Pages are kept as they came: a row change or removal must find its row in any of them,
// and a list published earlier must not see it.
TEST_F(MemberPagingTest, RowChangesReachMembersOfLaterPages) {
  members_->putMembers(kGroup, numberedMembers(kGroup, 120));
  auto shared = container_->get(groups::groupMembersProvider, kGroup);
  for (std::size_t page = 1; page <= 3; ++page) {
    auto load = core::launch(shared->loadGroupMembersInto("", static_cast<int>(page)));
    // The pages hold 50, 50 and 20 members, so the sizes awaited are 50, 100 and 120.
    ASSERT_TRUE(waitFor([&] { return shared->state().size() == std::min<std::size_t>(120, 50 * page); }));
  }
  const groups::MemberList before = shared->state();
  shared->updateMember("m75", groups::kAdminLevel, 99);
  EXPECT_EQ(shared->lastChange().kind, groups::MemberListChange::Kind::changed);
  // The index counts over the whole list: m75 is the 26th row of page 2, yet 75 is reported.
  EXPECT_EQ(shared->lastChange().index, 75);
  shared->removeMember("m49");   // the last of page 1
  shared->removeMember("m100");  // the first of page 3
  // m100 stood at index 100 until m49 before it was removed, hence 99.
  EXPECT_EQ(shared->lastChange().index, 99);
  shared->removeMember("m0");
  // An unknown id must leave the list alone: 117 of the 120 members are expected to remain.
  shared->removeMember("nobody");
  std::vector<std::string> expected;
  for (int i = 1; i < 120; ++i) {
    if (i != 49 && i != 100) expected.push_back("m" + std::to_string(i));
  }
  std::vector<std::string> ids;
  for (const auto& m : shared->state()) ids.push_back(m->user().userid());
  EXPECT_EQ(ids, expected);
  ASSERT_EQ(shared->state().size(), expected.size());
  // Access by index is checked apart from iteration, because the removals leave pages of 48, 50
  // and 19 rows and an index can no longer be split by a fixed page size.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shared->state()[i]->user().userid(), expected[i]);
  }
  ASSERT_NE(shared->findMember("m75"), nullptr);
  EXPECT_EQ(shared->findMember("m75")->userlevel(), groups::kAdminLevel);
  EXPECT_EQ(shared->findMember("m75")->isgagging(), 99);
  EXPECT_EQ(shared->findMember("m100"), nullptr);
  ASSERT_EQ(before.size(), 120u);
  EXPECT_EQ(before[75]->userlevel(), 0);
  EXPECT_EQ(before[100]->user().userid(), "m100");
}

TEST_F(MemberPagingTest, TenThousandMembersKeepWidgetsForVisibleRowsOnly) {
  members_->putMembers(kGroup, numberedMembers(kGroup, 10000));
  auto& page = showPage<groups::GroupMemberListPage>(row(kGroup));
  ASSERT_TRUE(waitFor([&] { return page.members().state().size() == 50; }));
  // The rest arrives as pages of 50 would leave it.
  page.members().setState(groups::toMemberList(numberedMembers(kGroup, 10000)));
  uitest::settle();
  // Counts the rows that have a widget; memberRow gives null for a row without one.
  auto countWidgets = [&] {
    int widgets = 0;
    for (int i = 0; i < page.listView().rowCount(); ++i) {
      if (page.listView().memberRow(i)) ++widgets;
    }
    return widgets;
  };
  auto adjustment = page.listView().get_vadjustment();
  // The upper bound is read anew at each step, so the walk still reaches the end if the list's
  // height changes on the way.
  for (double v = 0; v < adjustment->get_upper(); v += 2000) {
    adjustment->set_value(v);
    uitest::settle();
    EXPECT_GT(countWidgets(), 0);
    EXPECT_LT(countWidgets(), 100);
  }
  page.listView().list().jumpToIndex(9999, 1.0);
  uitest::settle();
  EXPECT_NE(page.listView().memberRow(9999), nullptr);
  // After the jump to the last row, the first one must have given up its widget.
  EXPECT_EQ(page.listView().memberRow(0), nullptr);
  EXPECT_LT(countWidgets(), 100);
}

}  // namespace
