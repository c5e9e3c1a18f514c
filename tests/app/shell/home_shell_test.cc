// The home shell: what its start sends, the gate's pages, the banner, the pending call, the
// focus refresh and the logout.
#include "app/shell/home_shell.h"

#include <nlohmann/json.hpp>

#include "app/home/placeholders.h"
#include "app/nav/nav_state.h"
#include "app/neighbours/bot_forward.h"
#include "app/root/root_app.h"
#include "app/shell/home_scope.h"
#include "app/shell/network_banner.h"
#include "app/startup/package_info.h"
#include "core/async/completer.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "tests/app/shell/shell_test_env.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class HomeShellTest : public shelltest::ShellTest {};

template <class W>
W* findWidget(Gtk::Widget& root, const std::function<bool(W&)>& match) {
  if (auto* w = dynamic_cast<W*>(&root); w && match(*w)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* found = findWidget<W>(*child, match)) return found;
    }
  }
  return nullptr;
}

TEST_F(HomeShellTest, ASignedOutStartShowsTheSignInPageAndAsksOnlyWhatNeedsNoSession) {
  auto& shell = start();
  EXPECT_NE(dynamic_cast<app::PlaceholderPage*>(shell.page()), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return !service_->requestsTo("v1/check/check-version").empty() &&
           !service_->requestsTo("v1/misc/gray-status").empty() && tray_->trayReady();
  }));
  const json body = json::parse(service_->requestsTo("v1/check/check-version")[0].body);
  const json package = json::parse(body["packageInfo"].get<std::string>());
  EXPECT_EQ(package["version"], core::blockOn(app::readPackageInfo()).version);
  for (const char* key : {"appName", "packageName", "buildNumber"})
    EXPECT_TRUE(package.contains(key));
  EXPECT_EQ(body["deviceinfo"], "");
  EXPECT_TRUE(body["platform"].is_string());
  EXPECT_TRUE(body["deviceId"].is_string());
  EXPECT_EQ(service_->requestsTo("v1/misc/gray-status")[0].method, "GET");
  ASSERT_EQ(wm_->count("setPreventClose"), 1u);
  EXPECT_TRUE(wm_->args["setPreventClose"]["isPreventClose"].asBool());
  testsupport::drainLoop();
  // Without a session there is no call to ask for.
  EXPECT_TRUE(service_->requestsTo("v1/live/get-calling").empty());
  EXPECT_FALSE(shell.state().realtimeStarted());
  EXPECT_EQ(service_->webSocketConnections(), 0);
}

TEST_F(HomeShellTest, TheSignInSlotIsTheSignedOutPage) {
  Gtk::Widget* made = nullptr;
  app::registerSignInPage([&made](core::Container&) {
    auto page = std::make_unique<Gtk::Label>("sign in");
    made = page.get();
    return std::unique_ptr<Gtk::Widget>(std::move(page));
  });
  EXPECT_EQ(start().page(), made);
}

TEST_F(HomeShellTest, GreyStatusAndTheVersionAnswer) {
  struct Case {
    json gray, version;
    bool grey, dialog;
  };
  const std::vector<Case> cases = {
      {{{"status", 1}},
       {{"update", 1}, {"latestVersion", "9.1.0"}, {"latestDesc", "a\nb"}},
       true,
       true},
      {{{"status", 0}}, {{"update", 0}, {"latestVersion", "9.1.0"}}, false, false},
      {{{"status", "1"}}, {{"update", "1"}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version.dump());
    container_ = std::make_unique<core::Container>();
    service_->clearRequests();
    service_->onJson("GET", "v1/misc/gray-status", c.gray);
    service_->onJson("POST", "v1/check/check-version", c.version);
    std::vector<std::string> shown;
    app::shellSlots().showNewVersionDialog = [&shown](const std::string& v, const std::string& d) {
      shown = {v, d};
    };
    start();
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !service_->requestsTo("v1/misc/gray-status").empty() &&
             !service_->requestsTo("v1/check/check-version").empty();
    }));
    testsupport::drainLoop();
    EXPECT_EQ(container_->get(app::grayModeProvider)->get(), c.grey);
    const std::vector<std::string> expected =
        c.dialog ? std::vector<std::string>{"9.1.0", "a\nb"} : std::vector<std::string>{};
    EXPECT_EQ(shown, expected);
    shell_.reset();
  }
}

// A deep value spliced into an otherwise good answer: within the limit the answer counts,
// beyond it the whole answer is malformed and the start goes on without it.
std::string withDeepField(const std::string& envelope, int depth) {
  return "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + "," +
         envelope.substr(1);
}

TEST_F(HomeShellTest, DeeplyNestedStartAnswersAreFailuresNotCrashes) {
  const json call = {{"senderAvatar", ""},
                     {"senderNickname", "小李"},
                     {"chatType", 1},
                     {"callTime", 1700000000},
                     {"message",
                      {{"msgId", "m1"},
                       {"contentType", proto::CONTENT_TYPE_LIVE_AUDIO},
                       {"content", json{{"liveInviteUserIds", {"u1"}}}.dump()}}}};
  struct Case {
    int depth;
    bool counts;
  };
  for (const Case c : {Case{100, true}, Case{100000, false}}) {
    SCOPED_TRACE(c.depth);
    core::ScopedManualClock clock;
    container_ = std::make_unique<core::Container>();
    service_->clearRequests();
    auto answer = [](std::string body) {
      return [body](const standin::RecordedRequest&) { return standin::Reply{.body = body}; };
    };
    service_->on("GET", "v1/misc/gray-status",
                 answer(withDeepField(standin::jsonEnvelope({{"status", 1}}), c.depth)));
    service_->on("POST", "v1/check/check-version",
                 answer(withDeepField(
                     standin::jsonEnvelope({{"update", 1}, {"latestVersion", "9.1.0"}}), c.depth)));
    service_->on("POST", "v1/live/get-calling",
                 answer(withDeepField(standin::jsonEnvelope(call), c.depth)));
    int dialogs = 0;
    app::shellSlots().showNewVersionDialog = [&dialogs](const std::string&, const std::string&) {
      ++dialogs;
    };
    int invites = 0;
    app::shellSlots().handleCallInvite = [&invites](const app::CallInvite&) { ++invites; };
    core::sessionToken = "t";  // the pending call is asked for a session only
    start();
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !service_->requestsTo("v1/misc/gray-status").empty() &&
             !service_->requestsTo("v1/check/check-version").empty() &&
             !service_->requestsTo("v1/live/get-calling").empty();
    }));
    testsupport::drainLoop();
    clock.advance(app::kPendingCallDelay);
    testsupport::drainLoop();
    EXPECT_EQ(container_->get(app::grayModeProvider)->get(), c.counts);
    EXPECT_EQ(dialogs, c.counts ? 1 : 0);
    EXPECT_EQ(invites, c.counts ? 1 : 0);
    shell_.reset();
  }
}

TEST_F(HomeShellTest, TheOfflineBannerComesAndGoesWithTheNetwork) {
  start();
  network_->change({"none"});
  ASSERT_TRUE(toasts_->hasNotification(app::kNetworkBannerKey));
  EXPECT_GT(toasts_->dockHeight(), 0) << "docked above the content, not over the header";
  EXPECT_NE(findWidget<Gtk::Label>(
                *toasts_, [](Gtk::Label& l) { return l.get_text() == "网络未连接，请检查网络！"; }),
            nullptr);
  network_->change({"wifi"});
  EXPECT_FALSE(toasts_->hasNotification(app::kNetworkBannerKey));

  // Its close icon removes it.
  network_->change({"none"});
  auto* close = findWidget<Gtk::Button>(
      *toasts_, [](Gtk::Button& b) { return b.get_tooltip_text() == "关闭"; });
  ASSERT_NE(close, nullptr);
  close->clicked();
  EXPECT_FALSE(toasts_->hasNotification(app::kNetworkBannerKey));

  // A focus refresh asks the network state as well.
  core::ScopedManualClock clock;
  network_->now = {"none"};
  windowEvent("focus");
  testsupport::drainLoop();
  EXPECT_FALSE(toasts_->hasNotification(app::kNetworkBannerKey));
  clock.advance(app::kFocusRefreshDelay);
  testsupport::drainLoop();
  EXPECT_TRUE(toasts_->hasNotification(app::kNetworkBannerKey));
}

TEST_F(HomeShellTest, APendingCallReachesTheCallControllerTwoSecondsLater) {
  const json offer = {{"sdp", "v=0"}, {"type", "offer"}};
  const json asObject = {{"liveInviteUserIds", {"u1", "u2"}}, {"formJson", offer}};
  const json asText = {{"liveInviteUserIds", {"u1", "u2"}}, {"formJson", offer.dump()}};
  auto answer = [&](std::string msgId, int contentType, json content) {
    json data = {{"senderAvatar", "https://a/x.png"},
                 {"senderNickname", "小李"},
                 {"chatType", 1},
                 {"message",
                  {{"msgId", msgId},
                   {"contentType", contentType},
                   {"senderId", "s1"},
                   {"chatId", "c1"},
                   {"content", content.dump()}}}};
    return data;
  };
  json longAgo = answer("m1", proto::CONTENT_TYPE_LIVE_AUDIO, asObject);
  longAgo["callTime"] = 1;  // rang for years: still shown
  struct Case {
    std::string name;
    json data;
    bool reaches;
  };
  const std::vector<Case> cases = {
      {"offer as an object", answer("m1", proto::CONTENT_TYPE_LIVE_AUDIO, asObject), true},
      {"offer as a text", answer("m1", proto::CONTENT_TYPE_LIVE_AUDIO, asText), true},
      {"no callTime", answer("m1", proto::CONTENT_TYPE_LIVE_AUDIO, asObject), true},
      {"an old callTime", longAgo, true},
      {"empty msgId", answer("", proto::CONTENT_TYPE_LIVE_AUDIO, asObject), false},
      {"unknown content type", answer("m1", 9999, asObject), false},
      {"no invite list", answer("m1", proto::CONTENT_TYPE_LIVE_AUDIO, {{"formJson", offer}}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core::ScopedManualClock clock;
    service_->clearRequests();
    service_->onJson("POST", "v1/live/get-calling", c.data);
    std::vector<app::CallInvite> invites;
    app::shellSlots().handleCallInvite = [&invites](const app::CallInvite& i) {
      invites.push_back(i);
    };
    core::sessionToken = "t";
    start();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !service_->requestsTo("v1/live/get-calling").empty(); }));
    testsupport::drainLoop();
    clock.advance(app::kPendingCallDelay - 1ms);
    EXPECT_TRUE(invites.empty());
    clock.advance(1ms);
    if (!c.reaches) {
      EXPECT_TRUE(invites.empty());
      shell_.reset();
      continue;
    }
    ASSERT_EQ(invites.size(), 1u);
    const app::CallInvite& i = invites[0];
    EXPECT_EQ(i.msgId, "m1");
    EXPECT_EQ(i.contentType, proto::CONTENT_TYPE_LIVE_AUDIO);
    EXPECT_EQ(i.senderAvatar, "https://a/x.png");
    EXPECT_EQ(i.senderNickname, "小李");
    EXPECT_EQ(i.senderId, "s1");
    EXPECT_EQ(i.chatId, "c1");
    EXPECT_EQ(i.chatType, proto::CT_P2P);
    // Either way the page decodes the offer object once.
    EXPECT_EQ(json::parse(i.formJson), offer);
    EXPECT_EQ(i.inviteUserIds, (std::vector<std::string>{"u1", "u2"}));
    shell_.reset();
  }
}

int gRefreshes = 0;
int gUserRefreshes = 0;

TEST_F(HomeShellTest, FocusRefreshesAtMostOnceAtATimeAndMarksTheOpenChatRead) {
  gRefreshes = gUserRefreshes = 0;
  int marked = 0;
  app::shellSlots().refreshConversations = []() -> core::Task<void> {
    ++gRefreshes;
    co_return;
  };
  app::shellSlots().refreshUserInfo = []() -> core::Task<void> {
    ++gUserRefreshes;
    co_return;
  };
  app::shellSlots().markOpenChatRead = [&marked] { ++marked; };
  core::ScopedManualClock clock;
  auto& shell = start();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return tray_->trayReady(); }));
  trayChannel_->calls.clear();

  windowEvent("focus");
  windowEvent("focus");
  windowEvent("blur");
  testsupport::drainLoop();
  EXPECT_EQ(marked, 2);
  EXPECT_EQ(trayChannel_->count("setIcon"), 2u);  // the icon back to normal on each
  EXPECT_FALSE(shell.state().refreshAllowed());
  clock.advance(app::kFocusRefreshDelay);
  testsupport::drainLoop();
  EXPECT_EQ(gRefreshes, 1);
  EXPECT_EQ(gUserRefreshes, 1);
  windowEvent("focus");  // still resting
  testsupport::drainLoop();
  clock.advance(app::kFocusRefreshRest);
  EXPECT_TRUE(shell.state().refreshAllowed());
  clock.advance(app::kFocusRefreshDelay);
  testsupport::drainLoop();
  EXPECT_EQ(gRefreshes, 1);

  windowEvent("focus");
  testsupport::drainLoop();
  clock.advance(app::kFocusRefreshDelay);
  testsupport::drainLoop();
  EXPECT_EQ(gRefreshes, 2);
}

TEST_F(HomeShellTest, LogoutStopsTheLinkAndReturnsToTheGateWithFreshSessionHolders) {
  core::sessionToken = "t";
  core::sessionGeneration = 1;
  auto& shell = start();
  ASSERT_NE(dynamic_cast<app::HomeScope*>(shell.page()), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->openWebSockets() == 1 && tray_->trayReady(); }));
  EXPECT_TRUE(shell.state().realtimeStarted());
  auto before = container_->get(app::botForwardConfigProvider);
  const std::size_t iconSets = trayChannel_->count("setIcon");

  core::clearLoginState();
  core::fireEvent(core::AppEvent{core::AppEvent::kLogout});
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return dynamic_cast<app::PlaceholderPage*>(shell.page()) != nullptr; }));
  EXPECT_TRUE(before->disposed());
  EXPECT_NE(container_->get(app::botForwardConfigProvider), before);
  EXPECT_FALSE(shell.state().realtimeStarted());
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return trayChannel_->count("setIcon") == iconSets + 1; }));  // the icon reset
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_->openWebSockets() == 0; }));

  // A second one changes nothing and breaks nothing.
  core::fireEvent(core::AppEvent{core::AppEvent::kLogout});
  testsupport::drainLoop();
  EXPECT_NE(dynamic_cast<app::PlaceholderPage*>(shell.page()), nullptr);
  EXPECT_EQ(service_->openWebSockets(), 0);
  // The shell still listens: the window keeps its close handling after logout.
  EXPECT_EQ(wm_->count("setPreventClose"), 1u);
}

TEST_F(HomeShellTest, SignInReplacesTheHomeShellWithOneThatConnects) {
  Gtk::Window window;
  auto* root = Gtk::manage(new app::RootApp(*container_));
  window.add(*root);
  auto* first = dynamic_cast<app::HomeShell*>(root->navigator().get_child());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(dynamic_cast<app::PlaceholderPage*>(first->page()), nullptr);
  testsupport::drainLoop();
  EXPECT_EQ(service_->webSocketConnections(), 0);

  core::saveSessionToken("new-token");
  app::replaceHomeShell();
  auto* second = dynamic_cast<app::HomeShell*>(root->navigator().get_child());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(dynamic_cast<app::HomeScope*>(second->page()), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return logged("my home dispose"); }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_->openWebSockets() == 1; }));
  core::blockOn(app::TrayController::instance().disposeTray());
}

TEST_F(HomeShellTest, LinksGivenAtStartAndLaterOpenTheAddCard) {
  testsupport::FakeChannel links(messenger_, app::kAppLinksChannel);
  links.answers["getInitialLink"] = "liqiao://chat-add?ct=1&id=5";
  struct Card {
    proto::ChatType type;
    std::string id;
    Gtk::Window* parent;
  };
  std::vector<Card> cards;
  app::shellSlots().addFriendInfoPage = [&cards](proto::ChatType type, const std::string& id,
                                                 Gtk::Window* parent) {
    cards.push_back({type, id, parent});
  };
  Gtk::Window window;
  window.add(*Gtk::manage(new app::RootApp(*container_)));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cards.size() == 1; }));
  EXPECT_EQ(cards[0].type, proto::CT_P2P);
  EXPECT_EQ(cards[0].id, "5");
  EXPECT_EQ(cards[0].parent, &window);

  links.emit("onLink", engine::ValueMap{{"uri", "liqiao://chat-add?ct=2&id=77"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cards.size() == 2; }));
  EXPECT_EQ(cards[1].type, proto::CT_GROUP);
  EXPECT_EQ(cards[1].id, "77");
  core::blockOn(app::TrayController::instance().disposeTray());
}

std::optional<core::Completer<void>> gUserLoaded;

TEST_F(HomeShellTest, TheLinkStartsOnlyForTheSessionThatAskedAndFailuresAreLogged) {
  trayChannel_->failing.insert("create");
  app::shellSlots().awaitCurrentUser = []() -> core::Task<void> {
    auto loaded = gUserLoaded->task();
    co_await std::move(loaded);
  };
  core::sessionToken = "t";
  core::sessionGeneration = 1;

  // Signed out while the user record was still loading: no link for that session.
  gUserLoaded.emplace();
  auto& shell = start();
  EXPECT_TRUE(shell.state().realtimeStarted());
  core::clearLoginState();
  gUserLoaded->complete();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !shell.state().realtimeStarted(); }));
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return logged("初始化托盘失败: 无法创建系统托盘"); }));

  // The user record fails: logged, and the next shell tries again.
  shell_.reset();
  core::saveSessionToken("t2");
  gUserLoaded.emplace();
  auto& second = start();
  gUserLoaded->fail(std::make_exception_ptr(std::runtime_error("no user")));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !second.state().realtimeStarted(); }));
  EXPECT_TRUE(logged("初始化实时连接失败: no user"));
  testsupport::drainLoop();
  EXPECT_EQ(service_->webSocketConnections(), 0);

  shell_.reset();
  gUserLoaded.emplace();
  auto& third = start();
  gUserLoaded->complete();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_->openWebSockets() == 1; }));
  EXPECT_TRUE(third.state().realtimeStarted());
  gUserLoaded.reset();
}

}  // namespace
