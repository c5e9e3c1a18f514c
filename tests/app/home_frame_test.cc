#include "app/home/home_frame.h"

#include "app/home/home_keys.h"
#include "app/nav/nav_state.h"
#include "app/nav/session_reset.h"
#include "app/neighbours/address_book.h"
#include "app/neighbours/bot_forward.h"
#include "app/neighbours/community_view.h"
#include "app/neighbours/friend_requests.h"
#include "app/neighbours/teenage_mode.h"
#include "core/bus/event_bus.h"
#include "tests/app/home_test_env.h"
#include "tests/core/async/log_capture.h"

namespace {

using app::HomeCover;
using app::SelectTab;
using app::TabPage;

class HomeFrameTest : public apptest::HomeTest {};

std::string titleOf(Gtk::Widget* page) {
  auto* p = dynamic_cast<app::PlaceholderPage*>(page);
  return p ? p->title() : "(not a placeholder)";
}

TEST_F(HomeFrameTest, RequestBadge) {
  const struct {
    std::int64_t n;
    std::optional<std::string> text;
  } cases[] = {{0, std::nullopt}, {1, "1"},     {99, "99"},
               {100, "99+"},      {250, "99+"}, {-3, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(app::requestBadgeText(c.n), c.text) << c.n;

  answerRequestCount(7);
  auto& frame = startFrame(7);
  EXPECT_EQ(frame.rail().badgeText(), "7");  // the start refresh fills it
  auto count = container_->get(app::friendRequestCountProvider);
  for (const auto& c : cases) {
    count->setState(c.n);
    EXPECT_EQ(frame.rail().badgeText(), c.text) << c.n;
  }
}

TEST_F(HomeFrameTest, OnlyTheNewestFrameCountsAnInvitation) {
  answerRequestCount(4);
  startFrame(4);
  EXPECT_EQ(app::homeFrameRef(), container_.get());
  // Sign out, sign in: the first frame goes, a second one starts.
  frame_.reset();
  EXPECT_EQ(app::homeFrameRef(), container_.get());  // kept after the frame ends
  EXPECT_EQ(app::homeScaffold(), nullptr);
  auto& frame = startFrame(4);
  EXPECT_EQ(app::homeScaffold(), &frame);

  core::fireEvent(core::AppEvent{core::AppEvent::kInviteApply, ""});
  testsupport::drainLoop();
  EXPECT_EQ(container_->get(app::friendRequestCountProvider)->state(), 5);
  EXPECT_EQ(frame.rail().badgeText(), "5");

  // Other types do nothing; without a frame nothing listens.
  core::fireEvent(core::AppEvent{core::AppEvent::kLogout, ""});
  frame_.reset();
  core::fireEvent(core::AppEvent{core::AppEvent::kInviteApply, ""});
  testsupport::drainLoop();
  EXPECT_EQ(container_->get(app::friendRequestCountProvider)->state(), 5);
}

TEST_F(HomeFrameTest, CompletedRequestReloadsTheAddressBookThenTheCount) {
  startFrame(0);
  std::vector<std::string> order;
  app::setReloadAddressBookCacheSlot([&]() -> core::Task<void> {
    order.push_back("reload");
    co_return;
  });
  answerRequestCount(2);
  const std::size_t before = requestListCalls();
  core::fireEvent(core::AppEvent{core::AppEvent::kCompleteApply, ""});
  auto count = container_->get(app::friendRequestCountProvider);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return count->state() == 2; }));
  EXPECT_EQ(order, std::vector<std::string>{"reload"});
  EXPECT_EQ(requestListCalls(), before + 1);
  app::setReloadAddressBookCacheSlot({});
}

TEST_F(HomeFrameTest, FailedOrRefusedCountKeepsTheBadge) {
  answerRequestCount(3);
  auto& frame = startFrame(3);
  auto count = container_->get(app::friendRequestCountProvider);
  // An error answer and a broken body both leave the count.
  proto::FriendRequestListResponse refused;
  refused.mutable_header()->set_code(proto::CS_NOT_LOGIN);
  service_->onBytes("POST", "v1/friend/request-list", refused.SerializeAsString());
  core::blockOn(count->refreshFriendRequestCount());
  service_->onBytes("POST", "v1/friend/request-list", "\xff\xff\xff");
  core::blockOn(count->refreshFriendRequestCount());
  EXPECT_EQ(count->state(), 3);
  EXPECT_EQ(frame.rail().badgeText(), "3");
}

TEST_F(HomeFrameTest, TeenageModeHidesTheCommunity) {
  core::preferencesStore()->setBool(app::kTeenageModeKey, true);
  container_->get(app::selectTabProvider)->set(SelectTab::alley);
  auto& frame = startFrame();
  EXPECT_EQ(frame.rail().shownEntryCount(), 4);
  EXPECT_FALSE(frame.rail().entryShown(SelectTab::alley));
  EXPECT_EQ(frame.tabPageKind(), TabPage::messages);
  EXPECT_EQ(titleOf(frame.tabPage()), "消息");

  container_->get(app::teenageModeProvider)->setState(false);
  EXPECT_EQ(frame.rail().shownEntryCount(), 5);
  EXPECT_EQ(titleOf(frame.tabPage()), "社区");
}

TEST_F(HomeFrameTest, TabsShowTheirPages) {
  auto& frame = startFrame();
  const std::pair<SelectTab, const char*> tabs[] = {{SelectTab::contact, "通讯录"},
                                                    {SelectTab::alley, "社区"},
                                                    {SelectTab::bot, "机器人"},
                                                    {SelectTab::dashboard, "仪表盘"},
                                                    {SelectTab::home, "消息"}};
  for (auto [tab, title] : tabs) {
    frame.rail().entryButton(tab)->clicked();
    EXPECT_EQ(titleOf(frame.tabPage()), title);
    EXPECT_EQ(container_->get(app::selectTabProvider)->get(), tab);
  }
  // Each entry's label is its tooltip and its accessible name.
  Gtk::Button* contact = frame.rail().entryButton(SelectTab::contact);
  EXPECT_EQ(contact->get_tooltip_text(), "通讯录");
  EXPECT_EQ(contact->get_accessible()->get_name(), "通讯录");
}

TEST_F(HomeFrameTest, ATabSwitchClosesTheCoverAndClearsItsArguments) {
  auto& frame = startFrame();
  container_->get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"postId", 42}});
  container_->get(app::homeCoverProvider)->set(HomeCover::post);
  container_->get(app::communityViewProvider)->set(3);
  container_->get(app::currentChatIdProvider)->set("chat-9");
  ASSERT_NE(frame.coverPage(), nullptr);
  EXPECT_EQ(titleOf(frame.coverPage()), "帖子详情");

  const std::size_t before = requestListCalls();
  frame.rail().entryButton(SelectTab::contact)->clicked();
  EXPECT_EQ(frame.coverPage(), nullptr);
  EXPECT_EQ(container_->get(app::homeCoverProvider)->get(), HomeCover::none);
  EXPECT_EQ(container_->get(app::homeCoverArgsProvider)->get(), app::CoverArgs::object());
  EXPECT_EQ(container_->get(app::selectTabProvider)->get(), SelectTab::contact);
  EXPECT_EQ(container_->get(app::communityViewProvider)->get(), app::kCommunityBoardPage);
  EXPECT_EQ(container_->get(app::currentChatIdProvider)->get(), "");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return requestListCalls() == before + 1; }));
}

TEST_F(HomeFrameTest, ConnectionDot) {
  auto& frame = startFrame();
  EXPECT_TRUE(frame.rail().connectionDotVisible());  // the initial empty text
  const std::pair<const char*, bool> states[] = {
      {"已连接", false}, {"连接中", true}, {"已连接", false}, {"重连中", true}, {"未连接", true}};
  for (auto [text, shown] : states) {
    connection_->set(text);
    EXPECT_EQ(frame.rail().connectionDotVisible(), shown) << text;
  }
  EXPECT_EQ(frame.rail().connectionDot().get_tooltip_text(), "连接断开");
}

TEST_F(HomeFrameTest, ForwardButtonFollowsTheForwardingSettings) {
  auto& frame = startFrame();
  EXPECT_FALSE(frame.rail().forwardButtonVisible());
  container_->get(app::botForwardConfigProvider)->set({nullptr, true, "https://hook.example"});
  EXPECT_TRUE(frame.rail().forwardButtonVisible());
  container_->get(app::botForwardConfigProvider)->set({});
  EXPECT_FALSE(frame.rail().forwardButtonVisible());
}

TEST_F(HomeFrameTest, EndDrawerAndDisposeLine) {
  auto& frame = startFrame();
  EXPECT_FALSE(frame.endDrawerOpen());
  frame.openEndDrawer();
  EXPECT_TRUE(frame.endDrawerOpen());
  frame.closeEndDrawer();
  EXPECT_FALSE(frame.endDrawerOpen());

  testsupport::LogCapture log;
  frame_.reset();
  EXPECT_NE(log.text().find("layout dispose\n"), std::string::npos);
}

TEST_F(HomeFrameTest, SessionResetKeepsNavigationAndDiscardsSessionState) {
  auto forward = container_->get(app::botForwardConfigProvider);
  forward->set({nullptr, true, "x"});
  container_->get(app::selectTabProvider)->set(SelectTab::bot);
  container_->get(app::homeCoverProvider)->set(HomeCover::file);
  container_->get(app::homeCoverArgsProvider)->set(app::CoverArgs{{"botId", "b1"}});
  container_->get(app::currentChatIdProvider)->set("chat-1");

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));

  EXPECT_TRUE(forward->disposed());
  EXPECT_FALSE(container_->get(app::botForwardConfigProvider)->get().isForward);
  EXPECT_EQ(container_->get(app::selectTabProvider)->get(), SelectTab::bot);
  EXPECT_EQ(container_->get(app::homeCoverProvider)->get(), HomeCover::file);
  EXPECT_EQ(container_->get(app::homeCoverArgsProvider)->get(), (app::CoverArgs{{"botId", "b1"}}));
  EXPECT_EQ(container_->get(app::currentChatIdProvider)->get(), "chat-1");
}

}  // namespace
