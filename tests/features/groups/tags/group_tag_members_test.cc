// The members of a tag and the relate picker against the stand-in.
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include "features/groups/group_members.h"
#include "features/groups/views/group_member_list_view.h"
#include "tests/features/groups/tags/group_tags_env.h"

namespace tagstest {
namespace {

// Covers the member page of a tag and the picker that relates further members to it. tags_ answers
// for the tag's members and members_ for the group's, and the tests compare the pages asked for,
// the members loaded and the members shown under the search. Pages are fetched from the dialog
// stack by position, 0 being the bottom one, and are looked up again after steps that may have
// changed the stack.
class GroupTagMembersTest : public GroupTagsTest {
 protected:
  void SetUp() override {
    GroupTagsTest::SetUp();
    // A skip in the base SetUp ends only that function, so without this check the code below would
    // run on a fixture that was not set up.
    if (IsSkipped()) return;
    tags_->putTags(kGroup, {{1, "活跃", "#22C55E", "", 2}, {2, "新人", "", "", 1}});
  }
  // Ids follow the position in the list, so the third name belongs to "u2"; the removal test
  // relies on this.
  static std::vector<proto::GroupMember> named(const std::vector<std::string>& names) {
    std::vector<proto::GroupMember> list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      list.push_back(standin::groupMember(kGroup, "u" + std::to_string(i), names[i]));
    }
    return list;
  }
  // The member page of tag 1 at the bottom of the stack, after its first answer.
  groups::GroupTagMembersPage* openMembers(std::size_t at = 0) {
    // Counted before opening, so the wait is for this opening's own request even when a page was
    // opened earlier in the test.
    const std::size_t before = requestsTo(standin::kGroupTagMembersEndpoint);
    Gtk::Widget& context = at == 0 ? static_cast<Gtk::Widget&>(*host_)
                                   : *ui::openDialogs(*host_).back()->content();
    groups::GroupTagMembersPage::show(context, *container_, kGroup, {1, "活跃", "#22C55E", "", 2},
                                      [this] { ++closed_; });
    EXPECT_TRUE(waitRequests(standin::kGroupTagMembersEndpoint, before + 1));
    settleAnswers();
    return dialogAt<groups::GroupTagMembersPage>(at);
  }
  // Decodes the member requests recorded since the last clear, in order, and checks on the way
  // that each asks for 50 members of tag 1.
  std::vector<int> pagesAsked() {
    std::vector<int> pages;
    for (const auto& r : service_->requestsTo(standin::kGroupTagMembersEndpoint)) {
      proto::TagGroupMemberListRequest m;
      m.ParseFromString(r.body);
      EXPECT_EQ(m.pagination().size(), 50);
      EXPECT_EQ(m.groupid(), kGroup);
      EXPECT_EQ(m.taggroupid(), 1);
      EXPECT_FALSE(m.has_header());
      pages.push_back(m.pagination().page());
    }
    return pages;
  }
  static std::vector<std::string> names(const std::vector<proto::GroupMember>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.user().nickname());
    return out;
  }
  static void scrollToEnd(Gtk::ScrolledWindow& scroller) {
    auto adjustment = scroller.get_vadjustment();
    // The largest value an adjustment can take is its upper bound less the visible page, which
    // puts the view at its very end.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  }
  // Counts runs of the callback handed to show, which tells closing the member page apart from
  // closing a dialog above it.
  int closed_ = 0;
};

TEST_F(GroupTagMembersTest, EmptyTextsAndACaseBlindSearch) {
  // No members have been put for the tag yet, so the page is empty although the tag it was given
  // carries a count of 2.
  groups::GroupTagMembersPage* page = openMembers();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->emptyLabel().get_visible());
  EXPECT_EQ(page->emptyLabel().get_text(), "暂无成员");
  for (auto& d : ui::openDialogs(*host_)) d->pop();
  uitest::settle();

  tags_->putTagMembers(1, named({"xaby", "ABC", "小明"}));
  page = openMembers();
  ASSERT_EQ(page->loadedMembers().size(), 3u);
  EXPECT_FALSE(page->emptyLabel().get_visible());
  // Matches anywhere in the name and regardless of case: "AB" finds "xaby" in the middle and "ABC"
  // at the start.
  page->searchField().set_text("AB");
  EXPECT_EQ(names(page->shownMembers()), (std::vector<std::string>{"xaby", "ABC"}));
  page->searchField().set_text("无此人");
  EXPECT_TRUE(page->shownMembers().empty());
  EXPECT_TRUE(page->emptyLabel().get_visible());
  EXPECT_EQ(page->emptyLabel().get_text(), "未找到匹配成员");
  // The search narrows what is shown and leaves the loaded members alone, so clearing the field
  // brings the three back.
  EXPECT_EQ(page->loadedMembers().size(), 3u);
  page->searchField().set_text("");
  EXPECT_EQ(page->shownMembers().size(), 3u);
  snap(*page, "member_page");
}

TEST_F(GroupTagMembersTest, AShortPageEndsThePaging) {
  struct Case {
    int members;
    std::vector<int> pages;
  };
  // A page with fewer than 50 members is the last one. 49 members end on page 1; 80 come as 50 and
  // 30, so page 2 ends them.
  for (const Case& c : {Case{49, {1}}, Case{80, {1, 2}}}) {
    SCOPED_TRACE(c.members);
    // Drops the requests of the previous case, which pagesAsked would otherwise list as well.
    service_->clearRequests();
    tags_->putTagMembers(1, numberedMembers(kGroup, c.members));
    groups::GroupTagMembersPage* page = openMembers();
    ASSERT_NE(page, nullptr);
    // Three rounds are more than either case needs, so a request beyond the last page would appear
    // in pagesAsked.
    for (int round = 0; round < 3; ++round) {
      scrollToEnd(dialogAt<groups::GroupTagMembersPage>(0)->scroller());
      settleAnswers();
    }
    page = dialogAt<groups::GroupTagMembersPage>(0);
    EXPECT_EQ(page->loadedMembers().size(), static_cast<std::size_t>(c.members));
    EXPECT_FALSE(page->hasMore());
    EXPECT_EQ(pagesAsked(), c.pages);
    for (auto& d : ui::openDialogs(*host_)) d->pop();
    uitest::settle();
  }
}

TEST_F(GroupTagMembersTest, RemovingUnderAFilterRemovesExactlyThatMember) {
  tags_->putTagMembers(1, named({"AB甲", "小明", "ab乙", "Ab丙"}));
  groups::GroupTagMembersPage* page = openMembers();
  page->searchField().set_text("ab");
  ASSERT_EQ(names(page->shownMembers()), (std::vector<std::string>{"AB甲", "ab乙", "Ab丙"}));
  uitest::settle();
  // Row 1 under the filter is "ab乙", the third loaded member with id "u2". Using the row number on
  // the unfiltered list would hit "小明" instead, which is why the request and both lists are
  // checked.
  Gtk::Widget* second = page->rowWidget(1);
  ASSERT_NE(second, nullptr);
  static_cast<Gtk::Button*>(uitest::findButton(*second, "移除"))->clicked();
  uitest::settle();
  ASSERT_NE(uitest::findLabel(*ui::openDialogs(*host_).back()->content(), "是否移除该成员？"),
            nullptr);
  clickInTop("确 认");
  ASSERT_TRUE(waitRequests(standin::kGroupTagRelateCancelEndpoint, 1));
  EXPECT_EQ(lastBody(standin::kGroupTagRelateCancelEndpoint),
            R"({"userId":"u2","tagGroupId":1})");
  EXPECT_TRUE(waitToast(groups::kTagRelateCancelled));
  page = dialogAt<groups::GroupTagMembersPage>(0);
  EXPECT_EQ(names(page->shownMembers()), (std::vector<std::string>{"AB甲", "Ab丙"}));
  EXPECT_EQ(names(page->loadedMembers()), (std::vector<std::string>{"AB甲", "小明", "Ab丙"}));
  // The confirmation has closed and the member page is still open beneath it.
  EXPECT_EQ(dialogCount(), 1u);
  // A refusal shows its msg and keeps the member.
  tags_->setBody(standin::kGroupTagRelateCancelEndpoint, R"({"code":-1,"msg":"无权操作"})");
  // Even when called directly, removal asks for confirmation first. Three members remain from the
  // successful removal above, and the refusal must leave them.
  page->removeTagMember("u0");
  clickInTop("确 认");
  EXPECT_TRUE(waitToast("无权操作"));
  EXPECT_EQ(dialogAt<groups::GroupTagMembersPage>(0)->loadedMembers().size(), 3u);
}

TEST_F(GroupTagMembersTest, TheRelatePickerPagesAndARelateClosesBothPages) {
  members_->putMembers(kGroup, numberedMembers(kGroup, 80));
  groups::GroupTagListPage* list = openList();
  ASSERT_NE(list, nullptr);
  // Index 0 is the first tag in the list, whose id is 1, as the relate request below confirms.
  list->openTagMembers(0);
  ASSERT_TRUE(waitFor([&] { return dialogAt<groups::GroupTagMembersPage>(1) != nullptr; }));
  dialogAt<groups::GroupTagMembersPage>(1)->relateButton().clicked();
  auto* relate = dialogAt<groups::GroupTagRelatePage>(2);
  ASSERT_NE(relate, nullptr);
  // The picker loads into the group's shared member list, so its progress is read from there: 50
  // after the first page, 80 after the second.
  auto shared = container_->get(groups::groupMembersProvider, kGroup);
  ASSERT_TRUE(waitFor([&] { return shared->state().size() == 50; }));
  EXPECT_TRUE(relate->picker().state().hasMore);
  reachEnd(relate->listView(), 3);
  ASSERT_TRUE(waitFor([&] { return shared->state().size() == 80; }));
  relate = dialogAt<groups::GroupTagRelatePage>(2);
  EXPECT_FALSE(relate->picker().state().hasMore);
  // Reaching the end again with hasMore false must ask for nothing; the two recorded keywords
  // stand for the two pages.
  reachEnd(relate->listView(), 3);
  settleAnswers();
  EXPECT_EQ(members_->keywords().size(), 2u);

  // Opening the list has already loaded the tags, so the reload after relating is measured against
  // this count.
  const std::size_t loads = requestsTo(standin::kGroupTagListEndpoint);
  relate->confirmTagRelate("m3");
  EXPECT_NE(uitest::findLabel(*ui::openDialogs(*host_).back()->content(), "确认将 成员3 与此标签关联 ?"),
            nullptr);
  clickInTop("确 认");
  ASSERT_TRUE(waitRequests(standin::kGroupTagRelateEndpoint, 1));
  EXPECT_EQ(lastBody(standin::kGroupTagRelateEndpoint), R"({"userId":"m3","tagGroupId":1})");
  EXPECT_TRUE(waitToast(groups::kTagRelated));
  // List, member page, picker and confirmation were stacked; relating takes the upper three away
  // and leaves the tag list, which then loads again.
  EXPECT_TRUE(waitFor([&] { return dialogCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return requestsTo(standin::kGroupTagListEndpoint) > loads; }));
  EXPECT_EQ(tags_->tagMembers(1).size(), 1u);
}

TEST_F(GroupTagMembersTest, ClosingThePickerLoadsTheMembersAgainFromTheFirstPage) {
  // 60 members make a full page of 50 and a second one of 10, so a reload from the start can be
  // told from the state before it.
  tags_->putTagMembers(1, numberedMembers(kGroup, 60));
  members_->putMembers(kGroup, numberedMembers(kGroup, 5));
  groups::GroupTagMembersPage* page = openMembers();
  scrollToEnd(page->scroller());
  ASSERT_TRUE(waitFor([&] { return dialogAt<groups::GroupTagMembersPage>(0)->loadedMembers().size() == 60; }));
  dialogAt<groups::GroupTagMembersPage>(0)->openRelatePage();
  ASSERT_EQ(dialogCount(), 2u);
  ui::openDialogs(*host_).back()->pop();
  // The first two requests were pages 1 and 2; the third comes from closing the picker, though
  // nobody was related.
  ASSERT_TRUE(waitRequests(standin::kGroupTagMembersEndpoint, 3));
  settleAnswers();
  page = dialogAt<groups::GroupTagMembersPage>(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 2, 1}));
  // The fresh first page replaces the 60 members loaded before and is not appended to them, and
  // paging is open again.
  EXPECT_EQ(page->loadedMembers().size(), 50u);
  EXPECT_TRUE(page->hasMore());
  // Closing the picker must not run the callback of the member page, which is still open.
  EXPECT_EQ(closed_, 0);
}

}  // namespace
}  // namespace tagstest
