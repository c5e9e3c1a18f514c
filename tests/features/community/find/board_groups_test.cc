// The board's related groups drawer: rows and strips for 0, 7 and 10 groups, the empty
// page 2, refresh after the end, and both outcomes of an application.

#include <gtkmm/label.h>

#include "features/community/board_groups.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/board_groups_page.h"
#include "tests/features/community/find/find_env.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/theme_mode.h"

namespace findtest {
namespace {

using community::BoardGroupsPage;

constexpr char kApplyPath[] = "v1/friend/apply";
constexpr char kSortPath[] = "v1/conversation/sort-change";
constexpr std::int64_t kBoard = 5;

class BoardGroupsTest : public FindTest {
 protected:
  // page_ stands in the base fixture's window and uses its container, so it goes before
  // FindTest::TearDown takes both away.
  void TearDown() override {
    page_.reset();
    FindTest::TearDown();
  }
  BoardGroupsPage& open() {
    page_ = std::make_unique<BoardGroupsPage>(container(), kBoard);
    // Short enough that ten rows fill it.
    page_->set_size_request(300, 300);
    page_->set_valign(Gtk::ALIGN_START);
    page_->set_halign(Gtk::ALIGN_START);
    show(*page_);
    waitIdle();
    return *page_;
  }
  // Both conditions matter: loading() alone could be false before the first request has begun, and
  // page() >= 1 shows that a page has come in. On a timeout the ASSERT leaves this helper, not the
  // test that called it.
  void waitIdle() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !page_->groups().pager().loading() && page_->groups().pager().page() >= 1;
    }));
    settle();
  }
  std::vector<int> pagesAsked() const {
    std::vector<int> out;
    for (const Json& b : bodiesOf(standin::kCommunityBoardGroupsPath)) out.push_back(b["page"].get<int>());
    return out;
  }
  void scrollToEnd() {
    page_->list().scrollToOffset(page_->list().maxExtent());
    // Lets the scroll take effect and start its request before waitIdle() looks at loading(); the
    // other way round the wait could end too early.
    settle();
    waitIdle();
  }
  std::unique_ptr<BoardGroupsPage> page_;
};

TEST_F(BoardGroupsTest, ZeroSevenAndTenGroups) {
  struct Case {
    int groups;
    std::string firstEnd;   // after page 1
    std::string scrolledEnd;  // after a scroll to the end
    std::vector<int> pages;
  };
  // A page holds ten groups. Seven is a short page, so the end is known after page 1; ten fills
  // the page, so the end text stays empty until page 2 comes back with nothing. Zero groups get a
  // text of their own.
  const std::vector<Case> cases = {
      {0, "还没有群加入此社区", "还没有群加入此社区", {1}},
      {7, "—— 到底了 ——", "—— 到底了 ——", {1}},
      {10, "", "—— 到底了 ——", {1, 2}},
  };
  for (const Case& c : cases) {
    // Without this the round with ten groups would read {1, 1, 1, 2}, the pages of all three
    // rounds.
    service_->clearRequests();
    find_->putBoardGroups(kBoard, boardGroups(c.groups));
    open();
    EXPECT_EQ(page_->groups().groups().size(), static_cast<std::size_t>(c.groups));
    EXPECT_EQ(page_->endText(), c.firstEnd) << c.groups;
    scrollToEnd();
    EXPECT_EQ(page_->endText(), c.scrolledEnd) << c.groups;
    // Groups take rows 0 to n - 1, so row n is the strip: row 7 for seven groups, row 0 for none.
    auto* strip = dynamic_cast<Gtk::Label*>(page_->list().rowWidget(c.groups));
    ASSERT_NE(strip, nullptr) << c.groups;
    EXPECT_EQ(strip->get_text(), c.scrolledEnd);
    EXPECT_EQ(page_->groups().groups().size(), static_cast<std::size_t>(c.groups));
    EXPECT_EQ(pagesAsked(), c.pages) << c.groups;
  }
  EXPECT_EQ(bodiesOf(standin::kCommunityBoardGroupsPath).front(),
            (Json{{"baId", kBoard}, {"size", 10}, {"page", 1}}));
  page_->list().scrollToOffset(0);
  settle();
  auto row = page_->shownGroup(0);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "群1");
  EXPECT_EQ(row->headcount, "（11人）");
  EXPECT_EQ(row->introduction, "介绍1");
  EXPECT_EQ(row->apply, "申请");
}

TEST_F(BoardGroupsTest, RefreshAfterTheEndLoadsPageOneAgain) {
  find_->putBoardGroups(kBoard, boardGroups(7));
  open();
  EXPECT_EQ(page_->endText(), "—— 到底了 ——");
  find_->putBoardGroups(kBoard, boardGroups(3));
  page_->paging().pullToRefresh();
  waitIdle();
  // Three rows, not ten: the refresh replaces the seven old rows instead of adding to them.
  EXPECT_EQ(page_->groups().groups().size(), 3u);
  EXPECT_EQ(page_->endText(), "—— 到底了 ——");
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 1}));
}

TEST_F(BoardGroupsTest, ApplyingOpensAnOpenGroupOrSaysSent) {
  find_->putBoardGroups(kBoard, {boardGroup(1, 1), boardGroup(2, 0), boardGroup(3, 0)});
  int refuse = 3;
  service_->on("POST", kApplyPath, [&refuse](const standin::RecordedRequest& r) {
    // "26000" + "3" is the groupId that boardGroup(3, 0) makes, so only the third group is
    // refused, with code 0 and a msg.
    const bool refused = Json::parse(r.body)["chatId"] == "26000" + std::to_string(refuse);
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, refused ? 0 : 1,
                                                        refused ? "你已被移出该群" : "ok")};
  });
  open();
  page_->tapGroup(1);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(toasts().back(), "请求已发送");
  // This group has alwaysAgree 0, so it is only marked as applied and no chat is opened.
  EXPECT_EQ(page_->groups().groups()[1]["isApply"], community::kBoardGroupApplied);
  EXPECT_EQ(bodiesOf(kApplyPath).back(), (Json{{"chatId", "260002"}, {"chatType", 2}, {"remark", ""}}));
  EXPECT_TRUE(service_->requestsTo(kSortPath).empty());

  page_->tapGroup(0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !service_->requestsTo(kSortPath).empty(); }));
  EXPECT_EQ(page_->groups().groups()[0]["isApply"], community::kBoardGroupJoined);
  // Opening goes by the chatId "c260001", while an application carries the bare groupId.
  EXPECT_EQ(Json::parse(service_->requestsTo(kSortPath).back().body)["userId"], "c260001");
  EXPECT_EQ(toasts().size(), 1u);

  page_->tapGroup(2);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasts().size() == 2; }));
  EXPECT_EQ(toasts().back(), "你已被移出该群");
  // A refusal leaves the group's JSON untouched, so its button still offers to apply.
  EXPECT_FALSE(page_->groups().groups()[2].contains("isApply"));
  EXPECT_EQ(page_->shownGroup(2)->apply, "申请");
}

TEST_F(BoardGroupsTest, Snapshots) {
  std::vector<Json> groups = boardGroups(7);
  groups[2]["introduction"] = "一个介绍很长很长很长很长很长很长很长很长的群，用来看省略号";
  find_->putBoardGroups(kBoard, groups);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    page_ = std::make_unique<BoardGroupsPage>(container(), kBoard);
    page_->set_size_request(300, 600);
    page_->set_halign(Gtk::ALIGN_START);
    page_->set_valign(Gtk::ALIGN_START);
    show(*page_);
    waitIdle();
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::writeSnapshot(*page_, dark ? "community/board_groups_dark" : "community/board_groups_light",
                          ui::palette().surface);
    page_.reset();
  }
  // The tear-down has no palette step, so the light one is put back here for the tests that
  // follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace findtest
