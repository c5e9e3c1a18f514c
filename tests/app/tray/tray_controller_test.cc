// The tray controller against recording stand-ins of the tray and window channels.
#include "app/tray/tray_controller.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/links/link_opener.h"
#include "app/startup/package_info.h"
#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "tests/support/fake_channel.h"
#include "tests/support/loop.h"
#include "ui/theme/assets.h"

namespace {

using testsupport::FakeChannel;
using Calls = std::vector<std::string>;

// Drives the tray controller through the same channels the application uses, with recording fakes
// answering for the tray and the window manager. A test starts the controller with init(), sends
// tray events with emit() and then compares the calls that arrived on either channel, in order.
// Handlers of an event finish on the main loop, so each look at their results comes after settle()
// or a wait on a condition. Log lines are caught in log_, where a failed menu action shows up.
class TrayControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    tray_ = std::make_unique<FakeChannel>(messenger_, "system_tray");
    wm_ = std::make_unique<FakeChannel>(messenger_, "window_manager");
    tray_->answers["isVisible"] = true;
    wm_->answers["isMinimized"] = false;
    // The sink that was in place comes back as the return value and is kept for TearDown.
    previousLog_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    // The controller goes first, while its channels still exist, and the drain runs what it left
    // in the loop. Only then is the log sink put back, because the sink in use writes into log_ of
    // this fixture.
    controller_.reset();
    testsupport::drainLoop();
    core::setAppLogSink(previousLog_);
    core::setPlatformMessenger(nullptr);
  }

  // initTray to its end; the error text, or "" when it succeeded.
  std::string init() {
    // blockOn passes on the exception of the failed task, so a test can compare the message
    // itself.
    try {
      core::blockOn(controller_->initTray());
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  void settle() { testsupport::drainLoop(); }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<FakeChannel> tray_, wm_;
  // Created with the fixture and so before SetUp installs the messenger. The constructor therefore
  // has to manage without a channel.
  std::unique_ptr<app::TrayController> controller_ = std::make_unique<app::TrayController>();
  std::vector<std::string> log_;
  core::LogSink previousLog_;
};

TEST_F(TrayControllerTest, BuildsTheIconWithItsMenuAndShowsIt) {
  // A missing asset would make init fail for a reason this test is not about, so it is ruled out
  // first.
  ASSERT_TRUE(g_file_test(ui::assetPath(app::kTrayIconAsset).c_str(), G_FILE_TEST_IS_REGULAR));
  EXPECT_EQ(init(), "");
  EXPECT_EQ(tray_->calls, (Calls{"create", "setIcon", "setToolTip", "setMenu", "show"}));
  EXPECT_EQ(tray_->args["setIcon"]["path"].asString(), ui::assetPath(app::kTrayIconAsset));
  EXPECT_EQ(tray_->args["setToolTip"]["text"].asString(), "栎桥");
  const std::string version = core::blockOn(app::readPackageInfo()).version;
  ASSERT_FALSE(version.empty());
  std::vector<std::string> labels;
  for (const auto& item : tray_->args["setMenu"]["items"].asList()) {
    // Separators have no label to compare and become "-", which lets one list check texts, order
    // and dividers together.
    labels.push_back(item["type"].asString() == "separator" ? "-" : item["label"].asString());
  }
  EXPECT_EQ(labels, (Calls{"显示窗口", "-", "版本 v" + version, "-", "退出"}));
  EXPECT_TRUE(controller_->trayReady());
  EXPECT_TRUE(core::blockOn(controller_->isTrayIconVisible()));
  tray_->answers["isVisible"] = false;
  EXPECT_FALSE(core::blockOn(controller_->isTrayIconVisible()));
}

TEST_F(TrayControllerTest, ASecondInitWhileTheFirstRunsCreatesOnce) {
  // Holding the answer to the last step keeps the first init unfinished while the second one comes
  // in.
  tray_->held.insert("show");
  auto first = core::launch(controller_->initTray());
  auto second = core::launch(controller_->initTray());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !tray_->waiting.empty(); }));
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(second.done());
  tray_->release();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return first.done() && second.done(); }));
  EXPECT_FALSE(first.failed());
  EXPECT_FALSE(second.failed());
  // Counts the third init in this test, so the single "create" below covers two overlapping ones
  // and a late one.
  EXPECT_EQ(init(), "");  // finished: the same creation again
  EXPECT_EQ(tray_->count("create"), 1u);
}

// Each failing step: its text, nothing left behind, and the next init builds it all again.
TEST_F(TrayControllerTest, AFailedStepLeavesNothingBehindAndTheNextInitRetries) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"create", "无法创建系统托盘"},
      {"setIcon", "无法加载托盘图标"},
      {"setMenu", "无法创建托盘菜单"},
      {"show", "无法显示系统托盘"},
  };
  for (const auto& [method, text] : cases) {
    SCOPED_TRACE(method);
    // Each row starts with a new controller. The calls are cleared after the swap, so whatever the
    // old one sends while going is not counted.
    controller_ = std::make_unique<app::TrayController>();
    tray_->calls.clear();
    // The failure must hit one call only: the second init of the same row expects all five steps
    // to succeed.
    tray_->failing.insert(method);
    EXPECT_EQ(init(), text);
    EXPECT_FALSE(controller_->trayReady());
    EXPECT_FALSE(core::blockOn(controller_->isTrayIconVisible()));
    // A created icon is destroyed again; one that never came stays untouched.
    EXPECT_EQ(tray_->count("destroy"), method == "create" ? 0u : 1u);
    // No listener is left: clicks reach nobody.
    wm_->calls.clear();
    tray_->emit("onIconEvent", engine::ValueMap{{"kind", 0}});
    settle();
    EXPECT_TRUE(wm_->calls.empty());

    tray_->calls.clear();
    EXPECT_EQ(init(), "");
    EXPECT_EQ(tray_->calls, (Calls{"create", "setIcon", "setToolTip", "setMenu", "show"}));
    EXPECT_TRUE(controller_->trayReady());
    // Takes the icon down again so that the next row starts without one.
    core::blockOn(controller_->disposeTray());
  }
}

TEST_F(TrayControllerTest, AMissingIconFileFailsBeforeAnyIconIsMade) {
  controller_->setIconPath("/nonexistent/tray.png");
  // The text is the same as for a failing "setIcon". The empty call list tells the two apart: here
  // not even "create" was sent.
  EXPECT_EQ(init(), "无法加载托盘图标");
  EXPECT_TRUE(tray_->calls.empty());
}

TEST_F(TrayControllerTest, ClicksAndShowWindowBringTheWindowBack) {
  ASSERT_EQ(init(), "");
  struct Case {
    std::string event;
    engine::Value args;
    // Becomes the answer to "isMinimized" and so decides whether "restore" belongs in the expected
    // calls.
    bool minimized;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"onIconEvent", engine::ValueMap{{"kind", 0}}, false, {"isMinimized", "show", "focus"}},
      {"onIconEvent",
       engine::ValueMap{{"kind", 2}},
       true,
       {"isMinimized", "restore", "show", "focus"}},
      {"onIconEvent", engine::ValueMap{{"kind", 1}}, false, {}},
      {"onMenuItemClicked", engine::ValueMap{{"id", 0}}, false, {"isMinimized", "show", "focus"}},
      {"onMenuItemClicked", engine::ValueMap{{"id", 99}}, false, {}},
  };
  for (const auto& c : cases) {
    // Names the row by its event and its single argument, for example "onIconEvent 2".
    SCOPED_TRACE(c.event + " " + std::to_string(c.args.asMap().begin()->second.asInt()));
    wm_->calls.clear();
    tray_->calls.clear();
    wm_->answers["isMinimized"] = c.minimized;
    tray_->emit(c.event, c.args);
    settle();
    EXPECT_EQ(wm_->calls, c.expected);
    // Showing the window puts the normal icon back.
    EXPECT_EQ(tray_->count("setIcon"), c.expected.empty() ? 0u : 1u);
  }
}

TEST_F(TrayControllerTest, ExitTurnsClosePreventionOffRemovesTheIconAndDestroysTheWindow) {
  ASSERT_EQ(init(), "");
  // With the answer to "destroy" held back, the exit stops at its last step and the state in
  // between can be looked at.
  wm_->held.insert("destroy");
  tray_->calls.clear();
  tray_->emit("onMenuItemClicked", engine::ValueMap{{"id", 2}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !wm_->waiting.empty(); }));
  EXPECT_EQ(wm_->calls, (Calls{"setPreventClose", "destroy"}));
  EXPECT_FALSE(wm_->args["setPreventClose"]["isPreventClose"].asBool());
  EXPECT_EQ(tray_->count("destroy"), 1u);
  EXPECT_TRUE(controller_->exiting());
  EXPECT_FALSE(controller_->trayReady());

  // While quitting, nothing reacts to the tray any more.
  wm_->calls.clear();
  tray_->emit("onIconEvent", engine::ValueMap{{"kind", 0}});
  tray_->emit("onMenuItemClicked", engine::ValueMap{{"id", 0}});
  settle();
  EXPECT_TRUE(wm_->calls.empty());
  // A direct call must be ignored as well, not just the events from the tray.
  core::blockOn(controller_->showWindowFromTray());
  EXPECT_TRUE(wm_->calls.empty());
  wm_->release();
}

TEST_F(TrayControllerTest, AFailedExitKeepsTheAppRunningWithItsTray) {
  ASSERT_EQ(init(), "");
  wm_->failing.insert("destroy");
  tray_->calls.clear();
  wm_->calls.clear();
  tray_->emit("onMenuItemClicked", engine::ValueMap{{"id", 2}});
  // The tray was ready before the click too, so trayReady() alone would hold at once. The log line
  // shows that the failure has been dealt with.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return controller_->trayReady() && !log_.empty(); }));
  EXPECT_FALSE(controller_->exiting());
  // Prevention goes off, "destroy" fails, prevention goes on again. args keeps the last value per
  // method, hence true below.
  EXPECT_EQ(wm_->calls, (Calls{"setPreventClose", "destroy", "setPreventClose"}));
  EXPECT_TRUE(wm_->args["setPreventClose"]["isPreventClose"].asBool());
  // The calls were cleared after init, so this one is a new icon in place of the one the exit had
  // taken down.
  EXPECT_EQ(tray_->count("create"), 1u);
  ASSERT_FALSE(log_.empty());
  // rfind with position 0 tests for a prefix, so whatever follows the first line of the entry is
  // left open.
  EXPECT_EQ(log_.back().rfind("托盘菜单操作失败: destroy failed\n", 0), 0u) << log_.back();
}

TEST_F(TrayControllerTest, TheVersionItemOpensTheWebSiteWithTheSessionToken) {
  ASSERT_EQ(init(), "");
  FakeChannel launcher(messenger_, "url_launcher");
  launcher.answers["canLaunch"] = true;
  launcher.answers["launch"] = true;
  // The blank makes the token need encoding. The exact form is compared through webSiteUri, and
  // the search below stops before the blank.
  core::sessionToken = "tok 1";
  tray_->emit("onMenuItemClicked", engine::ValueMap{{"id", 1}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return launcher.count("launch") == 1; }));
  const std::string url = launcher.args["launch"]["url"].asString();
  EXPECT_EQ(url, app::webSiteUri("", {{"apptoken", "tok 1"}}));
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  EXPECT_NE(url.find("apptoken=tok"), std::string::npos) << url;
  EXPECT_EQ(launcher.args["canLaunch"]["url"].asString(), url);
  // The token is global and would otherwise carry over into later tests.
  core::sessionToken.clear();
}

TEST_F(TrayControllerTest, ResetIconOnlyWhileReady) {
  controller_->resetTrayIcon();
  settle();
  EXPECT_TRUE(tray_->calls.empty());
  ASSERT_EQ(init(), "");
  tray_->calls.clear();
  controller_->resetTrayIcon();
  settle();
  EXPECT_EQ(tray_->calls, (Calls{"setIcon"}));
}

}  // namespace
