// The user record the realtime link waits for, loaded by the account feature from the
// stand-in: a slow answer and a failed one are said on screen with a retry, and a failure
// reaches the printed log.
#include "app/shell/startup_notice.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "core/async/manual_clock.h"
#include "core/proto/user.pb.h"
#include "features/account/install.h"
#include "tests/app/shell/shell_test_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/theme/palette.h"

namespace {

using namespace std::chrono_literals;

constexpr char kUserInfoPath[] = "v1/user/info";
// Only the fixed start of the printed failure line; what follows depends on the error, so tests
// compare the prefix alone.
constexpr char kFailurePrefix[] = "初始化实时连接失败: ";

// Serializes a successful answer for the given user. The nickname's 18 characters take 54 bytes in
// UTF-8, most of the message, so cutting the body at half its length lands inside that field and
// not on a boundary between fields, where the rest might still parse.
std::string userInfo(const std::string& id) {
  proto::UserInfoResponse r;
  r.mutable_header()->set_code(proto::CS_SUCCESS);
  r.mutable_user()->set_userid(id);
  r.mutable_user()->set_nickname("一位相当长的昵称，好让截断落在它中间");
  return r.SerializeAsString();
}

class StartupNoticeTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    account::install();
    app::resetAppContainer();
    // Set after the base SetUp and before any start(), so the shell comes up with a session
    // already present.
    core::sessionToken = "t";
    core::sessionGeneration = 1;
  }
  void TearDown() override {
    // The shell has to be gone before the app container is reset. The base TearDown resets shell_
    // again, which does nothing on an empty pointer.
    shell_.reset();
    app::resetAppContainer();
    ShellTest::TearDown();
  }

  // Sets the answer for later user record requests; calling it again changes the answer, which is
  // how a test mends the server. The reply is captured by value because the handler outlives this
  // call.
  void answerUserInfo(standin::Reply reply) {
    service_->on("GET", kUserInfoPath, [reply](const standin::RecordedRequest&) { return reply; });
  }
  std::size_t userInfoRequests() const { return service_->requestsTo(kUserInfoPath).size(); }
  // The key shows that the startup notice is up and the label shows which of its texts it carries,
  // so both are needed to tell connecting from failed.
  bool noticeSays(const std::string& text) {
    return toasts_->hasNotification(app::kStartupNoticeKey) &&
           uitest::findLabel(*toasts_, text) != nullptr;
  }
  void clickRetry() {
    auto* retry = dynamic_cast<Gtk::Button*>(uitest::findButton(*toasts_, "重试"));
    // The cast gives null both for a missing button and for another widget type. The assertion
    // leaves only this helper, so the calling test carries on and fails at its next expectation.
    ASSERT_NE(retry, nullptr);
    retry->clicked();
  }
  bool failureLogged() const {
    // Searching backwards from position 0 can only match at the start of the line, which makes
    // this a prefix test.
    for (const auto& line : log_)
      if (line.rfind(kFailurePrefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(StartupNoticeTest, AStalledUserRecordSaysSoAfterFiveSecondsAndTheRetryConnects) {
  // Installed before start(), so the notice's delay runs on the manual clock and moves only when
  // the test advances it.
  core::ScopedManualClock clock;
  // The ten-minute delay is far longer than the time the test lets pass, so the request arrives
  // but stays unanswered.
  answerUserInfo({200, "application/x-protobuf", userInfo("u1"), 10min});
  auto& shell = start();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return userInfoRequests() == 1; }));
  // Checks the boundary from both sides: with a five-second delay the clock stands at 4.999 s here
  // with no notice, and the last millisecond brings it up.
  clock.advance(app::kStartupNoticeDelay - 1ms);
  testsupport::drainLoop();
  EXPECT_FALSE(toasts_->hasNotification(app::kStartupNoticeKey));
  clock.advance(1ms);
  EXPECT_TRUE(noticeSays("正在连接服务器…"));
  EXPECT_EQ(service_->webSocketConnections(), 0);
  {
    // How it looks over the top of the window.
    Gtk::Window window;
    window.set_default_size(720, 160);
    window.add(*toasts_);
    window.show_all();
    uitest::settle();
    uitest::writeSnapshot(window, "shell/startup_notice", ui::palette().background);
    // Takes the overlay out before the window is destroyed at the end of the block, since the
    // fixture still owns it and the retry button in it is needed next.
    window.remove();
  }

  // The server answers again; the retry asks once more and the link starts.
  answerUserInfo({200, "application/x-protobuf", userInfo("u1")});
  clickRetry();
  // Checked without running the loop in between, so the notice must show the connecting text as
  // soon as the button is clicked.
  EXPECT_TRUE(noticeSays("正在连接服务器…"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_->openWebSockets() == 1; }));
  // One request is the stalled first one and the other comes from the retry.
  EXPECT_EQ(userInfoRequests(), 2u);
  EXPECT_FALSE(toasts_->hasNotification(app::kStartupNoticeKey));
  EXPECT_EQ(core::currentUser.userid(), "u1");
  EXPECT_TRUE(shell.state().realtimeStarted());
  EXPECT_FALSE(failureLogged());

  // A quick answer never shows the notice.
  shell_.reset();
  // The socket service is a singleton and outlives the shell, so the first link is stopped by hand
  // before the second start.
  core::WebSocketService::instance().stopManually();
  app::resetAppContainer();
  start();
  // This count covers every connection made so far, so the link of the second start brings it to
  // 2, while openWebSockets() above looked at those open at the moment.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_->webSocketConnections() == 2; }));
  // The whole delay passes after the link is up; a notice timer left running would fire here.
  clock.advance(app::kStartupNoticeDelay);
  testsupport::drainLoop();
  EXPECT_FALSE(toasts_->hasNotification(app::kStartupNoticeKey));
}

TEST_F(StartupNoticeTest, AFailedUserRecordIsPrintedAndSaidWithARetry) {
  const std::string good = userInfo("u2");
  struct Case {
    const char* name;
    standin::Reply reply;
  };
  // The first two fail by HTTP status, while the others arrive with 200 and a body that cannot be
  // used. In the \xff\xff case both bytes have the continuation bit set, so not even the first
  // field tag can be read to its end.
  const std::vector<Case> cases = {
      {"server error", {500, "text/plain", "oops"}},
      {"not found", {404, "text/plain", ""}},
      {"a cut body", {200, "application/x-protobuf", good.substr(0, good.size() / 2)}},
      {"bytes that are no message", {200, "application/x-protobuf", std::string("\xff\xff", 2)}},
      {"JSON garbage", {200, "application/json", "{\"code\": 1, \"msg\": \"ok\"}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new shell and an empty log, so a failure line printed by an earlier case
    // cannot satisfy failureLogged().
    shell_.reset();
    app::resetAppContainer();
    log_.clear();
    answerUserInfo(c.reply);
    auto& shell = start();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return noticeSays("连接服务器失败，请重试"); }));
    EXPECT_TRUE(failureLogged());
    EXPECT_FALSE(shell.state().realtimeStarted());
    EXPECT_EQ(service_->webSocketConnections(), 0);
  }

  // The retry of the last one, with the server mended, loads the record and connects.
  answerUserInfo({200, "application/x-protobuf", good});
  // Shells are dropped at the top of a pass, so the one from the last case is still alive here and
  // its failure notice holds the button being clicked.
  clickRetry();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_->openWebSockets() == 1; }));
  EXPECT_EQ(core::currentUser.userid(), "u2");
  EXPECT_FALSE(toasts_->hasNotification(app::kStartupNoticeKey));
  EXPECT_TRUE(shell_->state().realtimeStarted());
}

}  // namespace
