// The board members: paging, the debounced search and its stale answers, the empty views,
// the creator's row menus with their confirmations, avatars that are no address, and the
// three board dialogs drawn light and dark.
#include <gtkmm/adjustment.h>
#include <gtkmm/popover.h>

#include "app/menus/menu_region.h"
#include "core/async/manual_clock.h"
#include "features/community/board_members_state.h"
#include "features/community/views/board_avatar_preview.h"
#include "features/community/views/board_form_page.h"
#include "features/community/views/board_members_page.h"
#include "features/community/views/board_settings_page.h"
#include "tests/features/community/board_admin/board_admin_env.h"
#include "tests/support/loop.h"
#include "ui/lists/lazy_list.h"

namespace boardadmintest {
namespace {

using community::BoardAvatarPreview;
using community::BoardMembersPage;

constexpr std::int64_t kBoard = 1;

// Drives the members page through its scroller, search field and row menus. The helpers work on
// page_, so open() must run before them, and each open() replaces both route_ and page_.
class BoardMembersTest : public BoardAdminTest {
 protected:
  BoardMembersPage& open(const std::string& createBy = kOther, int memberNum = 45) {
    route_ = community::pushBoardMembers(host(), Json{{"id", kBoard},
                                                      {"createBy", createBy},
                                                      {"name", "桌面客户端"},
                                                      {"memberNum", memberNum}});
    settle();
    page_ = dynamic_cast<BoardMembersPage*>(route_->content());
    EXPECT_NE(page_, nullptr);
    return *page_;
  }
  std::size_t shownRows() const { return page_->state().members().size(); }
  // Waits for the end of a request that is already running. While a search is still held back by
  // the debounce, loading() can be false already, so the clock must be advanced before calling
  // this.
  void waitIdle() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page_->state().loading(); }));
    settle();
  }
  void scrollToEnd() {
    auto adj = page_->scroller().get_vadjustment();
    // The last reachable position is the full height minus the visible part. The height grows as
    // rows arrive, so each further page needs a new scroll.
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
  }
  // The keywords in the order they were requested; "" stands for the unfiltered list.
  std::vector<std::string> namesAsked() const {
    std::vector<std::string> out;
    for (const Json& body : bodiesOf(standin::kCommunityFollowerListPath))
      out.push_back(body["memberName"]);
    return out;
  }
  // The menu entry of row `index` after a right click, "" when it has none.
  std::string menuOf(int index) {
    app::MenuRegion* region = page_->rowRegion(index);
    // A missing row gets its own text, because "" would let it pass for a row that rightly has no
    // menu.
    if (!region) return "<no row>";
    region->openAt(10, 10);
    settle();
    Gtk::Popover* toolbar = region->toolbar();
    if (!toolbar || !toolbar->get_visible()) return "";
    std::string label;
    // The search stops at the first button with a text, which the callback leaves in label.
    uitest::findWidget(*toolbar, [&](Gtk::Widget& w) {
      auto* button = dynamic_cast<Gtk::Button*>(&w);
      if (button && !button->get_label().empty()) label = button->get_label();
      return !label.empty();
    });
    return label;
  }
  void chooseMenu(int index) {
    // Relies on the toolbar that menuOf() opened for the same row, so call that first. It clicks
    // the first button found there.
    Gtk::Popover* toolbar = page_->rowRegion(index)->toolbar();
    ASSERT_NE(toolbar, nullptr);
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findWidget(
        *toolbar, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Button*>(&w) != nullptr; }));
    ASSERT_NE(button, nullptr);
    button->clicked();
    settle();
  }

  std::shared_ptr<ui::DialogRoute> route_;
  BoardMembersPage* page_ = nullptr;
};

TEST_F(BoardMembersTest, FortyFiveFollowersComeInPagesOfTwentyTwentyAndFive) {
  admin_->addGeneratedFollowers(kBoard, 45);
  auto& page = open();
  waitIdle();
  // The count label follows the rows loaded so far, while the total label shows the board's
  // memberNum. They differ until the last page is in.
  EXPECT_EQ(page.countLabel().get_text(), "成员 (20)");
  EXPECT_EQ(page.totalLabel().get_text(), "共 45 人关注");
  for (std::size_t rows : {40u, 45u}) {
    scrollToEnd();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return shownRows() == rows; }));
    waitIdle();
  }
  // One more scroll at the very end: page 3 brought only five rows, so no page 4 may be asked for,
  // as the list of pages below confirms.
  scrollToEnd();
  waitIdle();
  EXPECT_EQ(page.countLabel().get_text(), "成员 (45)");
  EXPECT_FALSE(page.state().hasMore());
  EXPECT_EQ(page.state().members().back()["nickname"], "成员 45");
  std::vector<int> pages;
  for (const Json& body : bodiesOf(standin::kCommunityFollowerListPath)) {
    pages.push_back(body["page"]);
    EXPECT_EQ(body["size"], 20);
    EXPECT_EQ(body["id"], kBoard);
  }
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
}

TEST_F(BoardMembersTest, AFailedPageKeepsTheRowsAndIsAskedAgain) {
  admin_->addGeneratedFollowers(kBoard, 45);
  auto& page = open();
  waitIdle();
  struct Case {
    int code;
    std::string msg;
    std::optional<std::string> body;
    std::string toast;
  };
  // A refusal with a message shows that message; one without falls back to the page's own text,
  // and so does a body that is no JSON even with a success code.
  for (const Case& c : std::vector<Case>{{0, "无权查看", std::nullopt, "无权查看"},
                                         {0, "", std::nullopt, "加载失败"},
                                         {1, "", "<html>", "加载失败"}}) {
    SCOPED_TRACE(c.toast);
    admin_->setCode(standin::kCommunityFollowerListPath, c.code, c.msg);
    admin_->setBody(standin::kCommunityFollowerListPath, c.body);
    // The last two cases show the same toast, so only a growing count proves that a new one came.
    const std::size_t before = toasts().size();
    // Up and down again: after a failed page only the user's scroll asks again.
    page.scroller().get_vadjustment()->set_value(0);
    settle();
    scrollToEnd();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasts().size() > before; }));
    waitIdle();
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_EQ(page.countLabel().get_text(), "成员 (20)");
    // hasMore must stay true after a failure, or scrolling would never ask for the page again.
    EXPECT_TRUE(page.state().hasMore());
  }
  admin_->setCode(standin::kCommunityFollowerListPath, 1, "");
  admin_->setBody(standin::kCommunityFollowerListPath, std::nullopt);
  // The user scrolls up and down again until the end is reached with its rows measured.
  for (int i = 0; i < 3 && shownRows() < 40; ++i) {
    page.scroller().get_vadjustment()->set_value(0);
    settle();
    scrollToEnd();
    waitIdle();
  }
  EXPECT_GE(shownRows(), 40u);
  // The failed page was asked again until it came: page 2 each time, then on.
  const auto bodies = bodiesOf(standin::kCommunityFollowerListPath);
  ASSERT_GE(bodies.size(), 5u);
  for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(bodies[i]["page"], 2) << i;
  // Index 20 is the first row of page 2, right after the twenty kept rows, so nothing was skipped
  // or doubled.
  EXPECT_EQ(page.state().members()[20]["nickname"], "成员 21");
}

TEST_F(BoardMembersTest, KeysWithinTheDebounceSendOneRequestWithTheWholeText) {
  // Created before the page opens, so the debounce runs on this clock and moves only when the test
  // advances it.
  core::ScopedManualClock clock;
  admin_->addGeneratedFollowers(kBoard, 45);
  auto& page = open();
  waitIdle();
  // The three texts are set at 0, 200 and 400 ms and the clock ends at 600 ms. That is more than
  // 500 ms after the first, but only 200 ms after the last, and each key starts the wait anew, so
  // the one request so far is the one from opening.
  for (const char* text : {"成", "成员", "成员 4"}) {
    page.searchField().set_text(text);
    clock.advance(std::chrono::milliseconds(200));
    settle();
  }
  EXPECT_EQ(asked(standin::kCommunityFollowerListPath), 1u);
  // Brings the last key to 200 + 300 = 500 ms, when the search goes out. The texts in between are
  // never asked for.
  clock.advance(std::chrono::milliseconds(300));
  waitIdle();
  EXPECT_EQ(namesAsked(), (std::vector<std::string>{"", "成员 4"}));
  // 成员 4 and 成员 40 .. 45.
  EXPECT_EQ(shownRows(), 7u);

  // Nothing matches, then the empty field: each empty view, until the rows come back.
  page.searchField().set_text("不存在的人");
  clock.advance(std::chrono::milliseconds(500));
  waitIdle();
  EXPECT_TRUE(page.showsEmptyView());
  EXPECT_EQ(page.emptyLabel().get_text(), "未找到相关成员");
  page.searchField().set_text("");
  // The clock has not moved, so no request was made yet: the wording of the empty view follows the
  // field at once, while the rows come back only after the debounce.
  settle();
  EXPECT_TRUE(page.showsEmptyView());
  EXPECT_EQ(page.emptyLabel().get_text(), "暂无成员");
  clock.advance(std::chrono::milliseconds(500));
  waitIdle();
  EXPECT_FALSE(page.showsEmptyView());
  EXPECT_EQ(shownRows(), 20u);
}

TEST_F(BoardMembersTest, ASearchDuringAPageRequestShowsOnlyTheNewKeywordsRows) {
  core::ScopedManualClock clock;
  admin_->addGeneratedFollowers(kBoard, 45);
  // Holds the first answer back, so that the debounce can run out while that request is still
  // under way.
  admin_->setDelay(standin::kCommunityFollowerListPath, std::chrono::milliseconds(300));
  auto& page = open();
  ASSERT_TRUE(page.state().loading());
  page.searchField().set_text("成员 3");
  clock.advance(std::chrono::milliseconds(500));
  settle();
  // The first request still runs: the search waits for it instead of running beside it.
  EXPECT_EQ(asked(standin::kCommunityFollowerListPath), 1u);
  // Checked on every pass of the wait and not just at the end, so rows of the old, unfiltered
  // answer are noticed even if they show only briefly.
  bool foreign = false;
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    for (const Json& m : page.state().members())
      if (m["nickname"].get<std::string>().find("成员 3") == std::string::npos) foreign = true;
    // Both conditions are needed: loading() alone could be false before the second request has
    // started.
    return asked(standin::kCommunityFollowerListPath) == 2 && !page.state().loading();
  }));
  settle();
  EXPECT_FALSE(foreign);
  EXPECT_EQ(namesAsked(), (std::vector<std::string>{"", "成员 3"}));
  EXPECT_EQ(shownRows(), 11u);  // 成员 3, 30 .. 39

  // The refresh asks page 1 of the keyword at once; its button is off while it runs.
  page.refreshButton().clicked();
  settle();
  EXPECT_FALSE(page.refreshButton().get_sensitive());
  // This click falls on the disabled button and must send nothing: the list below has one refresh
  // entry, not two.
  page.refreshButton().clicked();
  waitIdle();
  EXPECT_TRUE(page.refreshButton().get_sensitive());
  EXPECT_EQ(namesAsked(), (std::vector<std::string>{"", "成员 3", "成员 3"}));
}

TEST_F(BoardMembersTest, OnlyTheCreatorGetsMenusAndLevelsChangeInPlace) {
  // One row for each case the menu tells apart: a follower at level 100, the user's own row, one
  // at level 2 and one at level 0.
  admin_->putFollowers(kBoard, {follower(kOther, "板块主", 100), follower(kMe, "我自己", 0),
                                follower("10003", "陈一鸣", 2), follower("10004", "周子航", 0)});
  {
    // First as somebody who did not create the board: none of the four rows offers anything,
    // whatever its level.
    auto& page = open(kOther);
    waitIdle();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(menuOf(i), "") << i;
    EXPECT_EQ(uitest::findLabel(page, "板块主") != nullptr, true);
    route_->pop();
    settle();
  }
  auto& page = open(kMe);
  waitIdle();
  // The page was opened twice by now, so later checks compare with this count instead of a fixed
  // number.
  const std::size_t listAsked = asked(standin::kCommunityFollowerListPath);
  // Even the creator gets no menu on the level 100 row or on their own. Of the others, level 2
  // offers removal and level 0 offers promotion.
  EXPECT_EQ(menuOf(0), "");
  EXPECT_EQ(menuOf(1), "");
  EXPECT_EQ(menuOf(2), "取消管理员");
  EXPECT_EQ(menuOf(3), "设为管理员");

  // Cancelling sends nothing.
  chooseMenu(3);
  ASSERT_NE(uitest::findLabel(*topDialog(), "确定要将 周子航 设为管理员吗？"), nullptr);
  ASSERT_TRUE(clickInTopDialog("取消"));
  EXPECT_EQ(asked(standin::kCommunityMemberLevelPath), 0u);

  menuOf(3);
  chooseMenu(3);
  ASSERT_TRUE(clickInTopDialog("确定"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "设置成功"; }));
  settle();
  EXPECT_EQ(bodiesOf(standin::kCommunityMemberLevelPath).back(),
            (Json{{"baId", kBoard}, {"userId", "10004"}, {"userLevel", 2}}));
  // The row in the page's state takes the new level, and the menu opened next already offers the
  // opposite action.
  EXPECT_EQ(page.state().members()[3]["userLevel"], 2);
  EXPECT_EQ(menuOf(3), "取消管理员");
  EXPECT_FALSE(toasts_->loadingShown());

  menuOf(2);
  chooseMenu(2);
  ASSERT_NE(uitest::findLabel(*topDialog(), "确定要取消 陈一鸣 的管理员权限吗？"), nullptr);
  // The confirming button repeats the action here, because the plain "取消" is the one that backs
  // out of the dialog.
  ASSERT_TRUE(clickInTopDialog("取消管理员"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "取消成功"; }));
  settle();
  EXPECT_EQ(page.state().members()[2]["userLevel"], 0);
  EXPECT_EQ(admin_->follower(kBoard, "10003")["userLevel"], 0);
  // Rows change in place: the list was asked once.
  EXPECT_EQ(asked(standin::kCommunityFollowerListPath), listAsked);

  // A refusal keeps the level.
  admin_->setCode(standin::kCommunityMemberLevelPath, 0, "");
  menuOf(3);
  chooseMenu(3);
  ASSERT_TRUE(clickInTopDialog("取消管理员"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "取消失败"; }));
  EXPECT_EQ(page.state().members()[3]["userLevel"], 2);
}

TEST_F(BoardMembersTest, AvatarsThatAreNoAddressOpenNoFile) {
  // A real, readable PNG: a placeholder for it shows that the path was not accepted as an avatar,
  // not that loading it failed.
  const std::string local = writePicture("mine.png");
  // A plain path, the path of an existing picture and a file: address. All three come from the
  // server's data and must end as placeholders.
  admin_->putFollowers(
      kBoard, {follower("10005", "甲", 0, "/etc/hostname"), follower("10006", "乙", 0, local),
               follower("10007", "丙", 0, "file:///etc/hostname")});
  open(kOther);
  waitIdle();
  for (int i = 0; i < 3; ++i) {
    auto* row = page_->list().rowWidget(i);
    ASSERT_NE(row, nullptr);
    auto* avatar = dynamic_cast<BoardAvatarPreview*>(uitest::findWidget(
        *row, [](Gtk::Widget& w) { return dynamic_cast<BoardAvatarPreview*>(&w) != nullptr; }));
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->kind(), BoardAvatarPreview::Kind::placeholder) << i;
  }
  route_->pop();
  settle();

  // The board's own value in the settings and the form: a placeholder; only the form's own
  // pick is read.
  auto held =
      std::make_shared<Json>(Json{{"id", 3}, {"name", "甲"}, {"avatar", local}, {"createBy", kMe}});
  auto settings = community::pushBoardSettings(host(), held);
  settle();
  auto* page = dynamic_cast<community::BoardSettingsPage*>(settings->content());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->cardAvatar().kind(), BoardAvatarPreview::Kind::placeholder);
  // The form gets a copy of the same board and opens over the settings, so both show how they
  // treat the local path in it.
  auto form = community::pushBoardForm(host(), *held);
  settle();
  auto* formPage = dynamic_cast<community::BoardFormPage*>(form->content());
  ASSERT_NE(formPage, nullptr);
  EXPECT_EQ(formPage->preview().kind(), BoardAvatarPreview::Kind::placeholder);
  // The same path as before, now as the user's pick, is shown as a local file: what counts is
  // where the path came from, not how it looks.
  formPage->takePickedAvatar({files::PickedFile{"mine.png", local, 10}});
  EXPECT_EQ(formPage->preview().kind(), BoardAvatarPreview::Kind::localFile);
}

TEST_F(BoardMembersTest, Snapshots) {
  admin_->putFollowers(kBoard, {follower(kMe, "演示用户", 100), follower("10003", "陈一鸣", 2),
                                follower("10004", "周子航", 0)});
  // Nine generated followers join the three named ones, which matches the memberNum of 12 used for
  // the settings and the members page below.
  admin_->addGeneratedFollowers(kBoard, 9);
  for (ui::ChatThemeMode mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Set before the dialogs are built, so each is drawn in this mode from the start. Three
    // dialogs in two modes give six pictures, told apart by the suffix.
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::dark ? "_dark" : "_light";
    auto form = community::pushBoardForm(host(), std::nullopt);
    settle();
    uitest::writeSnapshot(*form->content(), "community/board_form" + suffix,
                          ui::palette().background);
    // Each dialog is popped before the next one opens, so they do not stack up over the host.
    form->pop();
    auto held = std::make_shared<Json>(Json{{"id", kBoard},
                                            {"name", "桌面客户端"},
                                            {"avatar", ""},
                                            {"createBy", kMe},
                                            {"memberNum", 12},
                                            {"visibleRange", 0},
                                            {"publishAuthority", 1}});
    auto settings = community::pushBoardSettings(host(), held);
    settle();
    uitest::writeSnapshot(*settings->content(), "community/board_settings" + suffix,
                          ui::palette().background);
    settings->pop();
    open(kMe, 12);
    waitIdle();
    uitest::writeSnapshot(*route_->content(), "community/board_members" + suffix,
                          ui::palette().background);
    route_->pop();
    settle();
  }
  // The loop ends in dark mode, and the palette is not part of the fixture, so it is set back to
  // light for whatever runs next.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace boardadmintest
