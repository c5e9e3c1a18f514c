#include <chrono>

#include "app/links/link_opener.h"
#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "core/async/manual_clock.h"
#include "core/async/sleep.h"
#include "core/state/container.h"
#include "tests/app/links/links_test_env.h"

namespace {

using namespace std::chrono_literals;

class AppSchemeTest : public linkstest::LinksTest {
 protected:
  core::Container& container() { return app::appContainer(); }
  app::HomeCover cover() { return container().get(app::homeCoverProvider)->get(); }
  app::CoverArgs coverArgs() { return container().get(app::homeCoverArgsProvider)->get(); }

  // Starts the handler and lets it run as far as it goes without the clock.
  void start(const std::string& link) {
    app::handleAppSchemeLink(link).detach();
    testsupport::drainLoop();
  }

  core::ScopedManualClock clock_;
};

TEST_F(AppSchemeTest, PostDetailRebuildsAnOpenPostAfterTheWait) {
  container().get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"postId", 7}});
  container().get(app::homeCoverProvider)->set(app::HomeCover::post);
  std::vector<app::HomeCover> seen;
  auto sub =
      container().get(app::homeCoverProvider)->listen([&](app::HomeCover c) { seen.push_back(c); });

  start("liqiao://post-detail?id=12");
  EXPECT_EQ(cover(), app::HomeCover::none);
  clock_.advance(99ms);
  EXPECT_EQ(cover(), app::HomeCover::none);
  clock_.advance(1ms);
  EXPECT_EQ(cover(), app::HomeCover::post);
  EXPECT_EQ(coverArgs(), (app::CoverArgs{{"postId", 12}}));
  EXPECT_EQ(seen, (std::vector<app::HomeCover>{app::HomeCover::none, app::HomeCover::post}));
  EXPECT_EQ(log_.front(), "liqiaoJump: liqiao://post-detail?id=12");
}

TEST_F(AppSchemeTest, PostDetailWithNoPostOpenIsImmediate) {
  start("liqiao://post-detail?id=3");
  EXPECT_EQ(cover(), app::HomeCover::post);
  EXPECT_EQ(coverArgs(), (app::CoverArgs{{"postId", 3}}));
}

TEST_F(AppSchemeTest, InvalidLinksOnlyLog) {
  const char* links[] = {
      "liqiao://post-detail",          "liqiao://post-detail?id=0",   "liqiao://post-detail?id=-4",
      "liqiao://post-detail?id=12abc", "liqiao://post-detail?x=1",    "liqiao://alley-detail?id=x",
      "liqiao://chat-add?id=5;rm",     "liqiao://chat-add?type=user", "liqiao://unknown?id=5",
      "liqiao://post-detailx?id=5",
  };
  int loads = 0;
  app::shellSlots().loadBoardInfo = [&](std::int64_t) -> core::Task<bool> {
    ++loads;
    co_return true;
  };
  for (const char* link : links) start(link);
  EXPECT_EQ(cover(), app::HomeCover::none);
  EXPECT_EQ(container().get(app::selectTabProvider)->get(), app::SelectTab::home);
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(cards_.empty());
  EXPECT_TRUE(toastTexts().empty());
  ASSERT_EQ(log_.size(), std::size(links));
  EXPECT_EQ(log_[0], "liqiaoJump: liqiao://post-detail");
}

TEST_F(AppSchemeTest, ChatAddOpensTheCardOfTheNamedType) {
  start("liqiao://chat-add?id=5&type=stranger");
  start("liqiao://chat-add?id=6&type=group");
  start("liqiao://chat-add?id=7&type=bot");
  start("liqiao://chat-add?id=8");
  ASSERT_EQ(cards_.size(), 4u);
  const std::pair<proto::ChatType, const char*> expected[] = {
      {proto::CT_P2P, "5"}, {proto::CT_GROUP, "6"}, {proto::CT_BOT, "7"}, {proto::CT_P2P, "8"}};
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    EXPECT_EQ(cards_[i].type, expected[i].first);
    EXPECT_EQ(cards_[i].chatId, expected[i].second);
    EXPECT_EQ(cards_[i].parent, window_.get());
  }
}

TEST_F(AppSchemeTest, ChatAddWithoutNavigatorDoesNothing) {
  window_.reset();
  navigator_.reset();
  start("liqiao://chat-add?id=5&type=user");
  EXPECT_TRUE(cards_.empty());
}

TEST_F(AppSchemeTest, AdLinksToastUnlessTheIdIsEmpty) {
  start("liqiao://ad?from=banner");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"仅支持手机端打开"});
  start("liqiao://ad?id=");
  start("liqiao://ad");
  EXPECT_EQ(toastTexts().size(), 1u);
}

TEST_F(AppSchemeTest, AlleyDetailOpensTheBoardInOrder) {
  container().get(app::homeCoverProvider)->set(app::HomeCover::post);
  container().get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"postId", 7}});
  container().get(app::currentChatIdProvider)->set("chat-1");
  container().get(app::communityViewProvider)->set(2);
  std::vector<std::string> steps;
  app::ShellSlots& slots = app::shellSlots();
  slots.loadBoardInfo = [&](std::int64_t id) -> core::Task<bool> {
    steps.push_back("load " + std::to_string(id));
    // What the rail tap already did when the load starts.
    EXPECT_EQ(cover(), app::HomeCover::none);
    EXPECT_EQ(coverArgs(), app::CoverArgs::object());
    EXPECT_EQ(container().get(app::selectTabProvider)->get(), app::SelectTab::alley);
    EXPECT_EQ(container().get(app::currentChatIdProvider)->get(), "");
    container().get(app::communityViewProvider)->set(3);  // the board page moves meanwhile
    co_await core::sleepFor(50ms);
    steps.push_back("loaded");
    co_return true;
  };
  slots.setCurrentBoard = [&] {
    steps.push_back("current");
    EXPECT_EQ(container().get(app::communityViewProvider)->get(), app::kCommunityBoardPage);
  };
  slots.refreshBoardPage = [&] { steps.push_back("refresh"); };

  start("liqiao://alley-detail?id=31");
  EXPECT_EQ(steps, std::vector<std::string>{"load 31"});
  clock_.advance(50ms);
  testsupport::drainLoop();
  EXPECT_EQ(steps, (std::vector<std::string>{"load 31", "loaded", "current", "refresh"}));
}

}  // namespace
