// Opening a board (the community tab's openBoard, the post events, a link's board through
// the shell's slots) and what sign-out leaves of the community.
#include "features/community/board_open.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/links/link_opener.h"
#include "app/nav/session_reset.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "core/async/launch.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "features/community/board_posts.h"
#include "features/community/install.h"
#include "tests/features/community/board_state/board_env.h"

namespace {

using boardtest::BoardTest;
using boardtest::CountingBoardPage;
using boardtest::Json;
using boardtest::kBoardA;
using boardtest::kBoardB;
using std::chrono::milliseconds;

// Follows a board from its request to the shown page along three ways in: the home controller's
// openBoard, the post events on the bus and the shell slots that links use. The tests compare the
// view number, the current board, the refresh count of a mounted page and the number of info
// requests. Tests that go through the slots call installOnce first; its static flag runs
// community::install a single time per process, however many tests ask. Events and delayed answers
// take effect as the loop runs, so checks wait for it.
void installOnce() {
  static const bool installed = [] {
    community::install();
    return true;
  }();
  ASSERT_TRUE(installed);
}

class BoardOpenTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    page_ = std::make_shared<CountingBoardPage>();
    community::communityPageKey().attach(page_);
  }
  int view() { return container().get(app::communityViewProvider)->get(); }
  std::size_t infoRequests() {
    return service_->requestsTo(standin::kCommunityBoardInfoPath).size();
  }

  // The page key does not keep the page alive, so resetting this pointer is how a test unmounts
  // the page.
  std::shared_ptr<CountingBoardPage> page_;
};

TEST_F(BoardOpenTest, TheLastStartedOpeningWinsWhicheverAnswerComesLast) {
  community::CommunityHomeController home(container());
  // Starts on another view, so that arriving on the board page is a visible change.
  container().get(app::communityViewProvider)->set(2);
  // A is started first but answers last, so an implementation that let the latest answer win would
  // end on A.
  community_->setBoardInfoDelay(kBoardA, milliseconds(300));
  auto openA = core::launch(home.openBoard(Json{{"id", kBoardA}, {"name", "摄影分享"}}));
  auto openB = core::launch(home.openBoard(Json{{"id", kBoardB}}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return openA.done() && openB.done(); }));
  EXPECT_EQ(current().id, kBoardB);
  EXPECT_EQ(current().name, "读书会");
  EXPECT_EQ(view(), app::kCommunityBoardPage);
  // One refresh for two openings: A's late answer neither changes the current board nor refreshes
  // the page.
  EXPECT_EQ(page_->refreshes, 1);
  // A's board was still loaded: its record is there for the next time.
  EXPECT_EQ(container().get(community::boardInfoProvider, kBoardA)->state().name, "摄影分享");
}

TEST_F(BoardOpenTest, AFailedLoadChangesNeitherViewNorBoard) {
  community::CommunityHomeController home(container());
  core::blockOn(home.openBoard(Json{{"id", kBoardA}}));
  // Moves away from the board page, so the check for 3 below proves that the failed opening did
  // not switch the view.
  container().get(app::communityViewProvider)->set(3);
  service_->on("POST", standin::kCommunityBoardInfoPath, [](const standin::RecordedRequest&) {
    Json ba = boardtest::boardMap(kBoardB, "");
    ba["name"] = nullptr;
    ba["isFollowed"] = "0";
    return standin::Reply{.body = standin::jsonEnvelope({{"ba", ba}})};
  });
  // The error reaches the caller of openBoard, before any step that would show the board.
  EXPECT_ANY_THROW(core::blockOn(home.openBoard(Json{{"id", kBoardB}})));
  EXPECT_EQ(view(), 3);
  EXPECT_EQ(current().id, kBoardA);
  // The one refresh belongs to the opening of board A.
  EXPECT_EQ(page_->refreshes, 1);
  EXPECT_EQ(container().get(community::boardInfoProvider, kBoardB)->state().name, "");

  // A refusal still shows the board page, with the record as it was.
  community_->setCode(standin::kCommunityBoardInfoPath, 0, "板块不存在");
  // The handler set above still answers this path, so the refusal is given by a handler as well.
  service_->on("POST", standin::kCommunityBoardInfoPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "板块不存在")};
  });
  core::blockOn(home.openBoard(Json{{"id", kBoardB}}));
  EXPECT_EQ(view(), app::kCommunityBoardPage);
  EXPECT_EQ(current().id, kBoardB);
  EXPECT_EQ(current().name, "");
}

TEST_F(BoardOpenTest, PostEventsReopenTheShownBoardWhileTheTabExists) {
  // Held by pointer so the test can destroy the controller halfway and see whether it still
  // reacts.
  auto home = std::make_unique<community::CommunityHomeController>(container());
  core::blockOn(home->openBoard(Json{{"id", kBoardA}}));
  ASSERT_EQ(infoRequests(), 1u);
  container().get(app::communityViewProvider)->set(2);

  // Other texts travel on the same bus; one that is no post event must not cause a request.
  core::fireEvent(std::string("somethingElse"));
  testsupport::drainLoop();
  EXPECT_EQ(infoRequests(), 1u);

  // The stored board is renamed after it was opened, so the new name can appear only if the event
  // loads the board again.
  community_->putBoard(boardtest::boardMap(kBoardA, "摄影分享（改名）"), nullptr, nullptr);
  for (const char* event : {core::kEventPostCreate, core::kEventPostEdit, core::kEventPostDelete}) {
    SCOPED_TRACE(event);
    const std::size_t before = infoRequests();
    const int refreshes = page_->refreshes;
    // Set away from the board page in each round; otherwise the first event's switch would satisfy
    // the check for the next two.
    container().get(app::communityViewProvider)->set(6);
    core::fireEvent(std::string(event));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->refreshes == refreshes + 1; }));
    EXPECT_EQ(infoRequests(), before + 1);
    EXPECT_EQ(view(), app::kCommunityBoardPage);
    EXPECT_EQ(current().name, "摄影分享（改名）");
  }

  // Once the tab is gone, events do nothing.
  home.reset();
  // The count is taken after the controller is gone, so a subscription that outlived it would show
  // as one more request.
  const std::size_t before = infoRequests();
  core::fireEvent(std::string(core::kEventPostEdit));
  testsupport::drainLoop();
  EXPECT_EQ(infoRequests(), before);
}

TEST_F(BoardOpenTest, APostEventBeforeAnyBoardLoadsBoardZeroAndAFailureIsLoggedOnce) {
  community::CommunityHomeController home(container());
  container().get(app::communityViewProvider)->set(5);
  core::fireEvent(std::string(core::kEventPostCreate));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page_->refreshes == 1; }));
  // With nothing opened yet the current board's id is 0, and the event asks for that id like for
  // any other.
  EXPECT_EQ(Json::parse(service_->requestsTo(standin::kCommunityBoardInfoPath).at(0).body),
            (Json{{"id", 0}}));
  // The stand-in has no board 0 and refuses: an empty board on the board page.
  EXPECT_EQ(view(), app::kCommunityBoardPage);
  EXPECT_EQ(current().id, 0);
  EXPECT_EQ(current().name, "");

  community_->setFailing(standin::kCommunityBoardInfoPath, true);
  // Cleared so that the count below covers the failing event alone.
  log_.clear();
  core::fireEvent(std::string(core::kEventPostDelete));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return infoRequests() == 2; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !log_.empty(); }));
  // Waiting stops at the first line, so the loop is drained to let a second one appear before the
  // count is checked.
  testsupport::drainLoop();
  EXPECT_EQ(log_.size(), 1u);
  EXPECT_EQ(page_->refreshes, 1);
}

TEST_F(BoardOpenTest, ALinksBoardGoesThroughTheShellSlots) {
  installOnce();
  auto& slots = app::shellSlots();
  ASSERT_TRUE(slots.loadBoardInfo && slots.setCurrentBoard && slots.refreshBoardPage);
  // Loading and showing are separate slots: the board becomes current with setCurrentBoard, and
  // the mounted page is refreshed by the third call.
  EXPECT_TRUE(core::blockOn(slots.loadBoardInfo(kBoardA)));
  slots.setCurrentBoard();
  slots.refreshBoardPage();
  EXPECT_EQ(current().id, kBoardA);
  EXPECT_EQ(current().name, "摄影分享");
  EXPECT_EQ(page_->refreshes, 1);

  // A failed load says so, and the board it did not load does not become current.
  community_->setFailing(standin::kCommunityBoardInfoPath, true);
  // The slot turns the failure into false, where openBoard throws to its caller.
  EXPECT_FALSE(core::blockOn(slots.loadBoardInfo(kBoardB)));
  slots.setCurrentBoard();
  EXPECT_EQ(current().id, kBoardA);
  community_->setFailing(standin::kCommunityBoardInfoPath, false);

  // A board opened in the tab after the link began wins over the link's.
  community::CommunityHomeController home(container());
  // Keeps the link's answer back long enough for the tab to open board A in between.
  community_->setBoardInfoDelay(kBoardB, milliseconds(300));
  auto link = core::launch(slots.loadBoardInfo(kBoardB));
  core::blockOn(home.openBoard(Json{{"id", kBoardA}}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return link.done(); }));
  // The link's board B has loaded by now, but the later opening of A has overtaken it, so this
  // call leaves A current.
  slots.setCurrentBoard();
  EXPECT_EQ(current().id, kBoardA);

  // With no board page mounted, refreshing does nothing.
  page_.reset();
  slots.refreshBoardPage();
}

TEST_F(BoardOpenTest, AnAlleyDetailLinkShowsItsBoard) {
  installOnce();
  container().get(app::communityViewProvider)->set(6);
  // The id in the link, 12, is kBoardB. The one call loads the board, switches the view from 6 and
  // refreshes the page.
  core::blockOn(app::handleAppSchemeLink(container(), "liqiao://alley-detail?id=12"));
  EXPECT_EQ(current().id, kBoardB);
  EXPECT_EQ(current().name, "读书会");
  EXPECT_EQ(view(), app::kCommunityBoardPage);
  EXPECT_EQ(page_->refreshes, 1);
}

TEST_F(BoardOpenTest, SignOutEmptiesTheCommunityHolders) {
  installOnce();
  community::CommunityHomeController home(container());
  community_->addPosts(kBoardA, boardtest::postMaps(1, 5, kBoardA));
  core::blockOn(home.openBoard(Json{{"id", kBoardA}}));
  auto posts = container().get(community::boardPostListProvider);
  posts->loadBoardPosts(false);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return posts->state().posts.size() == 5; }));
  // View 3 and the open search differ from the values expected after the reset, so an untouched
  // provider would fail the checks.
  container().get(app::communityViewProvider)->set(3);
  container().get(community::communitySearchOpenProvider)->set(true);

  app::resetSessionProviders(*container().get(app::sessionResetProvider));
  // Other features may have state of their own in this list; just names containing "board" or
  // "community" count here.
  for (const std::string& name : app::sessionStateLeft(container())) {
    EXPECT_EQ(name.find("board"), std::string::npos) << name;
    EXPECT_EQ(name.find("community"), std::string::npos) << name;
  }
  EXPECT_EQ(current().id, 0);
  EXPECT_TRUE(container().get(community::boardPostListProvider)->state().posts.empty());
  // Back to true as in a new list, since a list without more pages would refuse to load more.
  EXPECT_TRUE(container().get(community::boardPostListProvider)->state().hasMore);
  EXPECT_EQ(view(), app::kCommunityBoardPage);
  EXPECT_FALSE(container().get(community::communitySearchOpenProvider)->get());
  // Records held by id are emptied as well, not just the current board.
  EXPECT_EQ(container().get(community::boardInfoProvider, kBoardA)->state().name, "");
  // The link's loaded board is forgotten too.
  app::shellSlots().setCurrentBoard();
  EXPECT_EQ(current().id, 0);
}

}  // namespace
