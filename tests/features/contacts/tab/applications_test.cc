// The applications: their kinds, the answers in the detail pane, a failed page, and the
// pending count that the pushes keep current.
#include <glib.h>

#include <map>
#include <sstream>

#include "app/neighbours/friend_requests.h"
#include "core/async/task_scope.h"
#include "core/bus/bus_records.h"
#include "tests/features/contacts/tab/tab_test_env.h"
#include "tests/support/python_fixtures.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_pushes.h"

namespace {

using tabtest::TabTest;

// Each case runs an item through applicationRow and then feeds the row's raw JSON to
// applicationTexts, so raw has to carry all that the texts need. The title is the applicant's name
// in the first case, which has no group, and the group's name in the next four. The last case
// pairs 1 with 3, a combination that gets no row at all.
TEST(ApplicationKinds, TitlesSubtitlesAndDetails) {
  struct Case {
    proto::FriendRequestItem item;
    std::optional<std::string> title;
    contacts::ApplicationTexts texts;
  } cases[] = {
      {standin::applicationItem(1, 1, 1, "u", "求友"),
       "求友",
       {"申请添加您为好友", "好友申请", "申请加你为好友", "申请时间"}},
      {standin::applicationItem(2, 1, 2, "u", "求入", "g", "我的群"),
       "我的群",
       {"申请加入群聊", "申请加入", "我的群", "申请时间"}},
      {standin::applicationItem(3, 2, 1, "u", "邀请人", "g", "邀你的群"),
       "邀你的群",
       {"邀你加入群聊", "邀你加入", "邀你的群", "邀请时间"}},
      {standin::applicationItem(4, 2, 3, "u", "邀机器人", "g-b", "机器人的群"),
       "机器人的群",
       {"邀请你创建的机器人加入群聊", "邀请你创建的机器人加入", "机器人的群（ID：g-b）",
        "邀请时间"}},
      {standin::applicationItem(5, 3, 0, "u", "解散者", "g", "散了的群"),
       "散了的群",
       {"群聊已解散", "散了的群", "已解散", "解散时间"}},
      {standin::applicationItem(6, 1, 3, "u", "无此类"), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto row = contacts::applicationRow(c.item);
    ASSERT_EQ(row.has_value(), c.title.has_value()) << c.item.requestid();
    // The item without a row ends here; the checks below dereference the row.
    if (!row) continue;
    EXPECT_EQ(row->name, *c.title);
    EXPECT_EQ(row->id, c.item.chatid());
    EXPECT_TRUE(row->unhandled);
    EXPECT_EQ(row->raw.at("type"), "invite");
    EXPECT_EQ(row->raw.at("requestId"), c.item.requestid());
    const auto texts = contacts::applicationTexts(row->raw);
    EXPECT_EQ(texts.subtitle, c.texts.subtitle);
    EXPECT_EQ(texts.heading, c.texts.heading);
    EXPECT_EQ(texts.content, c.texts.content);
    EXPECT_EQ(texts.timeLabel, c.texts.timeLabel);
  }
}

class ApplicationsTest : public TabTest {
 protected:
  // The requests are set before the tab opens, so that its first load already finds them. Waiting
  // for one row and then draining the loop lets the reload that expanding starts settle before a
  // test taps anything.
  void openApplications() {
    applications_->setRequests(tabtest::oneOfEachKind());
    openTab();
    expand("申请/邀请");
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return row("求友") != nullptr; }));
    testsupport::drainLoop();
  }
  // The pane fills in while the main loop runs, so a positive check has to wait. Checks that a
  // text is absent call showsText directly, once something else has shown that the pane is up to
  // date.
  bool paneShows(const std::string& text) {
    return testsupport::runLoopUntil([&] { return tabtest::showsText(detail(), text); });
  }
  // The button is looked up in the pane as it stands, without waiting, so call paneShows first.
  // The signal is emitted directly and needs no pointer event.
  void click(const std::string& label) {
    Gtk::Button* button = tabtest::buttonLabelled(detail(), label);
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
  }
};

TEST_F(ApplicationsTest, AcceptRejectIgnore) {
  openApplications();
  EXPECT_EQ(page().model().unhandledTotal, 6);  // the odd kind counts on the server

  tap("求友");
  ASSERT_TRUE(paneShows("好友申请"));
  EXPECT_TRUE(tabtest::showsText(detail(), "申请加你为好友"));
  EXPECT_TRUE(tabtest::showsText(detail(), "ID：u-ask"));
  ASSERT_NE(tabtest::buttonLabelled(detail(), "忽略申请"), nullptr);
  // Taken before the click, so that the later comparison sees only requests the answer caused.
  const auto countCalls = applications_->pagesAsked().size();
  click("接受");
  ASSERT_TRUE(paneShows("进入聊天"));
  // Accepting sends agree 1 and rejecting agree 2. Friend applications and group invitations go to
  // different paths, while ignoring has a path of its own and sends ignore 1.
  EXPECT_EQ(bodiesTo(standin::kAgreeApplyPath).back(), (nlohmann::json{{"id", 1}, {"agree", 1}}));
  EXPECT_EQ(contacts::rowLabels(*row("求友")).labels, std::vector<std::string>{"已通过"});
  EXPECT_EQ(page().model().unhandledTotal, 5);
  // The count is asked again, and the first conversation opened.
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return applications_->pagesAsked().size() > countCalls; }));

  tap("邀你的群");
  ASSERT_TRUE(paneShows("邀你加入"));
  EXPECT_TRUE(tabtest::showsText(detail(), "邀请时间"));
  click("拒绝");
  ASSERT_TRUE(paneShows("已拒绝"));
  EXPECT_EQ(bodiesTo(standin::kAgreeInvitePath).back(), (nlohmann::json{{"id", 3}, {"agree", 2}}));

  tap("我的群");
  ASSERT_TRUE(paneShows("申请加入"));
  click("忽略申请");
  ASSERT_TRUE(paneShows("已忽略"));
  EXPECT_EQ(bodiesTo(standin::kIgnoreApplyPath).back(), (nlohmann::json{{"id", 2}, {"ignore", 1}}));
  EXPECT_EQ(contacts::rowLabels(*row("我的群")).labels, std::vector<std::string>{"已忽略"});
  // Each of the three answers took one off the count: 6, then 5 after accepting, 4 after rejecting
  // and 3 after ignoring.
  EXPECT_EQ(page().model().unhandledTotal, 3);

  // A dissolved group is only a notice: its pane has a time and an ID but no remark field.
  tap("散了的群");
  ASSERT_TRUE(paneShows("解散时间"));
  EXPECT_FALSE(tabtest::showsText(detail(), "备注信息"));
  EXPECT_TRUE(tabtest::showsText(detail(), "ID：g-gone"));
}

// The same refusal text is given for a friend application (id 1) and a group invitation (id 3).
// Only the friend application turns into an accepted one with a chat button; the invitation keeps
// its buttons.
TEST_F(ApplicationsTest, AlreadyAddedMovesAFriendAnswerOnlyAndAFailedRequestChangesNothing) {
  openApplications();
  applications_->refuse(1, 0, "您已添加过对方");
  applications_->refuse(3, 0, "您已添加过对方");
  tap("求友");
  ASSERT_TRUE(paneShows("好友申请"));
  click("接受");
  ASSERT_TRUE(paneShows("进入聊天"));
  EXPECT_TRUE(toasted("您已添加过对方"));

  tap("邀你的群");
  ASSERT_TRUE(paneShows("邀你加入"));
  const auto refreshes = applications_->pagesAsked().size();
  click("接受");
  // A refusal is an answer: the count is asked again.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return applications_->pagesAsked().size() == refreshes + 1; }));
  // Draining first gives any late change to the pane a chance to appear, so the checks that
  // nothing moved mean something.
  testsupport::drainLoop();
  EXPECT_EQ(bodiesTo(standin::kAgreeInvitePath).size(), 1u);
  EXPECT_NE(tabtest::buttonLabelled(detail(), "接受"), nullptr);
  EXPECT_FALSE(tabtest::showsText(detail(), "进入聊天"));

  // No answer at all: the buttons stay, no toast, no count request.
  applications_->setOffline(true);
  // Baselines for the checks below that the lost request adds neither a page request nor a toast.
  const auto pages = applications_->pagesAsked().size();
  const auto toasts = overlay_->toastTexts().size();
  click("拒绝");
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return bodiesTo(standin::kAgreeInvitePath).size() == 2u; }));
  testsupport::drainLoop();
  EXPECT_NE(tabtest::buttonLabelled(detail(), "拒绝"), nullptr);
  EXPECT_EQ(overlay_->toastTexts().size(), toasts);
  EXPECT_EQ(applications_->pagesAsked().size(), pages);
}

// The earlier removal is looked up by group and applicant together, so the record has to match
// both ids of the group application. The friend application tapped afterwards must not keep the
// notice of the row before it.
TEST_F(ApplicationsTest, RemovedApplicantShowsTheEarlierRemoval) {
  applications_->addRemoval("g-mine", "u-join", "群管理", "2026-11-02 18:30");
  openApplications();
  tap("我的群");
  ASSERT_TRUE(paneShows("此用户曾被 群管理  于 2026-11-02 18:30 移除群聊"));
  EXPECT_EQ(bodiesTo(standin::kMemberRemovedPath).back(),
            (nlohmann::json{{"groupId", "g-mine"}, {"userId", "u-join"}}));
  tap("求友");
  ASSERT_TRUE(paneShows("好友申请"));
  EXPECT_FALSE(tabtest::showsText(detail(), "此用户曾被 群管理  于 2026-11-02 18:30 移除群聊"));
}

TEST_F(TabTest, FailedFurtherPageToastsAndIsAskedAgain) {
  applications_->setRequests(tabtest::friendApplications(15));
  openTab();
  expand("申请/邀请");
  // The rows of the first load show at once; the reload of page 1 follows.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return applications_->pagesAsked().size() == 2u; }));
  testsupport::drainLoop();
  // Four headers, the ten rows of a full page and the footer make 15 lines; that this equals the
  // number of applications is a coincidence.
  ASSERT_EQ(lines().size(), 15u);
  applications_->failPage(2);
  core::blockOn(page().loadMoreApplications());
  testsupport::drainLoop();
  bool toastedFailure = false;
  // A match at position 0 means the toast starts with the prefix; whatever error text follows is
  // left open.
  for (const auto& t : overlay_->toastTexts()) toastedFailure |= t.rfind("加载失败: ", 0) == 0;
  EXPECT_TRUE(toastedFailure);
  // The page number moves on only when a page arrives. Had it become 2 here, the next load would
  // ask for page 3 and five applications would be lost.
  EXPECT_EQ(page().model().applicationPage, 1);
  EXPECT_FALSE(page().model().loadingMore);
  EXPECT_EQ(lines().size(), 15u);
  // Pages count from 1, so 0 matches none and the retry gets its answer.
  applications_->failPage(0);
  core::blockOn(page().loadMoreApplications());
  testsupport::drainLoop();
  // Page 1 is asked for on opening and again on expanding, then page 2 fails and is asked for once
  // more.
  EXPECT_EQ(applications_->pagesAsked(), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(lines().size(), 4u + 15u + 1u);
}

TEST_F(TabTest, PushesKeepThePendingCount) {
  applications_->setRequests(tabtest::friendApplications(3));
  // The home frame's listener, as it subscribes it.
  core::TaskScope tasks;
  // Declared after tasks, so it is destroyed first, while the scope its listener captures by
  // reference still exists.
  auto sub = core::eventBus().on<core::AppEvent>(
      [&](const core::AppEvent& e) { tasks.spawn(app::onRequestEvent(*container_, e)); });
  testsupport::RealtimeClient client(service_->websocketUrl());
  ASSERT_TRUE(client.connect());
  auto count = container_->get(app::friendRequestCountProvider);
  service_->pushBinary(standin::pushes::commandFrame("invite_apply"));
  service_->pushBinary(standin::pushes::commandFrame("invite_apply"));
  // Each invite_apply push adds one locally, which gives 2 although the server holds 3. That no
  // page was asked for shows the number did not come from there.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return count->state() == 2; }));
  EXPECT_TRUE(applications_->pagesAsked().empty());
  service_->pushBinary(standin::pushes::commandFrame("complete_apply"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return count->state() == 3; }));
  // complete_apply makes the client ask the server instead, and the count becomes the 3
  // applications stored there.
  EXPECT_EQ(applications_->pagesAsked(), std::vector<int>{1});
  const auto asked = service_->requestsTo(standin::kRequestListPath);
  ASSERT_EQ(asked.size(), 1u);
  proto::FriendRequestListRequest request;
  ASSERT_TRUE(request.ParseFromString(asked[0].body));
  // The count is read with a page size of 30, larger than the ten rows the list loads at a time.
  EXPECT_EQ(request.pagination().size(), 30);
}

}  // namespace

namespace {

// The pages make_applications.py encodes, by name.
std::map<std::string, std::string> pythonPages() {
  return testsupport::pythonFixtures(MAKE_APPLICATIONS_SCRIPT, PROTO_PYTHON_DIR);
}

// The page is encoded by a Python script rather than by the C++ helpers the other tests use, so a
// mistake shared by those helpers and the reader would show up here.
TEST_F(TabTest, APageEncodedElsewhereShowsItsRows) {
  const auto pages = pythonPages();
  // Stops the test with a clear failure if the script gave no such page; at() below would throw.
  ASSERT_EQ(pages.count("page"), 1u);
  service_->onBytes("POST", standin::kRequestListPath, pages.at("page"));
  openTab(false);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page().model().unhandledTotal == 3; }));
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return row("蟒蛇") != nullptr; }));
  testsupport::drainLoop();
  // Four rows are fewer than a full page, so the footer is the closing "." and not the "+" that
  // offers more.
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"# 申请/邀请", "蟒蛇", "蟒蛇群", "机器人群", "已忽略者", ".",
                                      "# 好友", "# 我加入的群聊", "# 机器人"}));
  EXPECT_EQ(contacts::applicationTexts(row("机器人群")->raw).content, "机器人群（ID：py-g）");
  EXPECT_EQ(contacts::rowLabels(*row("机器人群")).labels, std::vector<std::string>{"已通过"});
  EXPECT_EQ(contacts::rowLabels(*row("已忽略者")).labels, std::vector<std::string>{"已忽略"});
  EXPECT_TRUE(contacts::rowLabels(*row("蟒蛇")).redDot);
  EXPECT_EQ(row("蟒蛇")->raw.at("remark"), "来自 Python");
}

}  // namespace
