#include <gtest/gtest.h>

#include <regex>

#include "core/bus/event_bus.h"
#include "core/ws/ws_channel.h"
#include "tests/core/ws/ws_test_env.h"

namespace wstest {
namespace {

class WebSocketServiceTest : public WsTest {};

TEST_F(WebSocketServiceTest, StaysConnectedWhileTheServerAnswersHeartbeats) {
  service_->setAnswerHeartbeats(true);
  ASSERT_TRUE(connectNow());
  EXPECT_EQ(link_->connectionStateText(), core::kWsStateConnected);
  ASSERT_TRUE(waitUntil([&] { return frames_.size() == 1; }));

  // The client frame: seq (UUID v4 as 32 hex digits), cmd and data, in that order.
  const std::string first = service_->webSocketTexts().at(0);
  EXPECT_TRUE(std::regex_match(
      first,
      std::regex(
          R"(\{"seq":"[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}","cmd":"heartbeat","data":\{\}\})")))
      << first;

  for (int beat = 2; beat <= 5; ++beat) {
    clock_.advance(30s);
    ASSERT_TRUE(waitUntil([&] { return frames_.size() == static_cast<size_t>(beat); })) << beat;
  }
  EXPECT_TRUE(link_->isConnected());
  EXPECT_EQ(service_->webSocketConnections(), 1);
  EXPECT_EQ(framesWithCmd("heartbeat"), 5);
  EXPECT_EQ(logCount("心跳超时"), 0);
  EXPECT_EQ(logCount("发送心跳 "), 5);
  // Frames reach onMessage as they came.
  EXPECT_TRUE(frames_.back().binary);
  EXPECT_EQ(frames_.back().data, commandFrame("heartbeat_ack"));
}

TEST_F(WebSocketServiceTest, SilenceAfterAHeartbeatClosesAndReconnects) {
  ASSERT_TRUE(connectNow());
  clock_.advance(24s);
  EXPECT_TRUE(link_->isConnected());
  clock_.advance(1s);
  EXPECT_EQ(logCount("心跳超时: "), 1);
  EXPECT_EQ(logCount("WS断开处理: 心跳超时"), 1);
  EXPECT_FALSE(link_->isConnected());
  EXPECT_EQ(link_->reconnectAttempts(), 1);
  EXPECT_EQ(logCount("WS将在 1000ms 后进行第 1 次重连"), 1);
  EXPECT_EQ(link_->connectionStateText(), core::kWsStateReconnecting);

  clock_.advance(1s);
  ASSERT_TRUE(waitLinked());
  EXPECT_EQ(service_->webSocketConnections(), 2);
  EXPECT_EQ(link_->reconnectAttempts(), 0);
}

TEST_F(WebSocketServiceTest, AnyFrameWithinTheTimeoutKeepsTheLink) {
  ASSERT_TRUE(connectNow());
  clock_.advance(20s);
  service_->pushText("not even a pushed record");
  ASSERT_TRUE(waitUntil([&] { return frames_.size() == 1; }));
  EXPECT_FALSE(frames_[0].binary);
  clock_.advance(10s);  // 30 s: the next heartbeat, and a new 25 s wait
  EXPECT_TRUE(link_->isConnected());
  EXPECT_EQ(logCount("心跳超时: "), 0);
  clock_.advance(24s);
  EXPECT_EQ(logCount("心跳超时: "), 0);
  clock_.advance(1s);
  EXPECT_EQ(logCount("心跳超时: "), 1);
}

TEST_F(WebSocketServiceTest, ServerCloseReconnectsAfterExactlyOneSecond) {
  ASSERT_TRUE(connectNow());
  service_->closeWebSockets(1000);
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  EXPECT_EQ(logCount("WS连接关闭 (onDone)"), 1);
  EXPECT_EQ(logCount("WS断开处理: 连接关闭"), 1);
  const int calls = connectCalls();
  clock_.advance(999ms);
  EXPECT_EQ(connectCalls(), calls);
  clock_.advance(1ms);
  EXPECT_EQ(connectCalls(), calls + 1);
  ASSERT_TRUE(waitLinked());
  settle();
  EXPECT_EQ(states_.back(), core::kWsStateConnected);
  EXPECT_NE(std::find(states_.begin(), states_.end(), core::kWsStateReconnecting), states_.end());
}

// Only a connect that follows a drop tells the app that pushes may have been missed.
TEST_F(WebSocketServiceTest, AReconnectAfterADropAnnouncesTheRestoredLink) {
  int restored = 0;
  core::Subscription sub = core::eventBus().on<std::string>([&](const std::string& text) {
    if (text == core::kWsLinkRestored) ++restored;
  });
  ASSERT_TRUE(connectNow());
  settle();
  EXPECT_EQ(restored, 0);
  for (int drop = 1; drop <= 2; ++drop) {
    service_->closeWebSockets(1000);
    ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
    clock_.advance(1s);
    ASSERT_TRUE(waitLinked());
    ASSERT_TRUE(waitUntil([&] { return restored == drop; }));
  }
  link_->stopManually();
  ASSERT_TRUE(connectNow());  // the next sign-in's first connect
  settle();
  EXPECT_EQ(restored, 2);
}

TEST_F(WebSocketServiceTest, GarbageOnTheWireIsAnErrorAndReconnects) {
  ASSERT_TRUE(connectNow());
  service_->pushRaw(std::string("\xff\xff\xff\xff", 4));  // reserved bits set: no valid frame
  ASSERT_TRUE(waitUntil([&] { return logCount("WS连接关闭 (onDone)") == 1; }));
  EXPECT_EQ(logCount("WS错误: "), 1);
  EXPECT_EQ(logCount("WS已连接，取消重连调度"), 1);  // the error came while still open
  EXPECT_FALSE(link_->isConnected());
  EXPECT_EQ(link_->reconnectAttempts(), 1);
  clock_.advance(1s);
  ASSERT_TRUE(waitLinked());
}

// A frame above the limit is dropped and logged on a link that stays up; one just under
// it, and the frames after the dropped ones, arrive whole.
TEST_F(WebSocketServiceTest, FramesAboveTheLimitAreDroppedAndTheLinkStays) {
  ASSERT_TRUE(connectNow());
  const std::size_t limit = core::kMaxWsFrameBytes;
  const std::vector<std::size_t> sizes = {16u * 1024 * 1024, limit + 1, limit - 64, limit};
  for (std::size_t size : sizes) service_->pushBinary(std::string(size, 'x'));
  service_->pushBinary("after");
  ASSERT_TRUE(waitUntil([&] { return frames_.size() == 3; }));
  EXPECT_EQ(frames_[0].data.size(), limit - 64);
  EXPECT_EQ(frames_[1].data.size(), limit);
  EXPECT_EQ(frames_[2].data, "after");
  EXPECT_EQ(logCount("[ws] frame of " + std::to_string(16u * 1024 * 1024) + " bytes dropped"), 1);
  EXPECT_EQ(logCount("[ws] frame of " + std::to_string(limit + 1) + " bytes dropped"), 1);
  EXPECT_TRUE(link_->isConnected());
  EXPECT_EQ(service_->webSocketConnections(), 1);
  EXPECT_EQ(logCount("WS错误: "), 0);
}

TEST_F(WebSocketServiceTest, AHungServerTimesOutAfterTenSecondsAndNothingIsSentMeanwhile) {
  service_->setStallWebSockets(true);
  auto run = core::launch(link_->connect());
  settle();
  EXPECT_EQ(link_->connectionStateText(), core::kWsStateConnecting);
  link_->sendCommand("inputInfo", {{"chatId", "c1"}, {"input", "hi"}, {"deviceId", "d"}});
  EXPECT_EQ(logCount("WS发送失败，连接不可用: inputInfo (status: 连接中, readyState: 0)"), 1);

  clock_.advance(9999ms);
  EXPECT_FALSE(run.done());
  clock_.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return run.done(); }));
  EXPECT_FALSE(run.get());
  EXPECT_EQ(logCount("WS连接失败: WebSocket连接超时(10s)"), 1);
  EXPECT_EQ(link_->reconnectAttempts(), 1);
  EXPECT_TRUE(service_->webSocketTexts().empty());

  service_->setStallWebSockets(false);
  clock_.advance(1s);
  ASSERT_TRUE(waitLinked());
  EXPECT_EQ(service_->webSocketConnections(), 1);
}

TEST_F(WebSocketServiceTest, AfterStopManuallyNothingReconnects) {
  ASSERT_TRUE(connectNow());
  window_.dispatch("focus");
  link_->stopManually();
  EXPECT_EQ(link_->connectionStateText(), core::kWsStateDisconnected);
  EXPECT_EQ(logCount("主动停止WS"), 1);
  const int calls = connectCalls();

  network_->change({"none"});
  network_->change({"wifi"});
  window_.dispatch("blur");
  window_.dispatch("focus");
  clock_.advance(10min);
  settle();
  EXPECT_EQ(connectCalls(), calls);
  EXPECT_EQ(service_->webSocketConnections(), 1);
  EXPECT_EQ(logCount("WS连接关闭 (onDone)"), 0);
  EXPECT_EQ(states_.back(), core::kWsStateDisconnected);

  // The next connect clears the stop.
  ASSERT_TRUE(connectNow());
  EXPECT_FALSE(link_->manualClose());
}

TEST_F(WebSocketServiceTest, StopDuringBackOffCancelsTheReconnect) {
  ASSERT_TRUE(connectNow());
  service_->closeWebSockets();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  link_->stopManually();
  const int calls = connectCalls();
  clock_.advance(1min);
  EXPECT_EQ(connectCalls(), calls);
  EXPECT_EQ(link_->reconnectAttempts(), 0);
}

TEST_F(WebSocketServiceTest, OfflineDuringBackOffKeepsTheAttemptCountAndReturnReconnects) {
  ASSERT_TRUE(connectNow());
  network_->kinds = {"none"};
  service_->closeWebSockets();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  const int calls = connectCalls();
  for (int i = 1; i <= 3; ++i) {
    clock_.advance(1s);
    EXPECT_EQ(logCount("无网络连接，延迟重连"), i);
    EXPECT_EQ(link_->reconnectAttempts(), 1);
  }
  EXPECT_EQ(connectCalls(), calls);

  network_->change({"ethernet"});
  EXPECT_EQ(logCount("网络恢复，触发重连"), 1);
  EXPECT_EQ(link_->reconnectAttempts(), 1);
  clock_.advance(1s);
  ASSERT_TRUE(waitLinked());
}

TEST_F(WebSocketServiceTest, AFailedNetworkCheckCountsAsOnline) {
  ASSERT_TRUE(connectNow());
  network_->failCheck = true;
  service_->closeWebSockets();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  clock_.advance(1s);
  EXPECT_EQ(logCount("检查网络状态失败: network monitor unavailable"), 1);
  ASSERT_TRUE(waitLinked());
}

TEST_F(WebSocketServiceTest, OnlyResumingReconnectsAtOnce) {
  ASSERT_TRUE(connectNow());
  service_->closeWebSockets();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  const int calls = connectCalls();
  window_.dispatch("blur");      // inactive
  window_.dispatch("minimize");  // hidden
  window_.dispatch("hide");
  EXPECT_EQ(connectCalls(), calls);
  EXPECT_EQ(link_->reconnectAttempts(), 1);

  window_.dispatch("focus");  // resumed
  EXPECT_EQ(logCount("应用恢复前台，检查WS连接状态: 重连中"), 1);
  EXPECT_EQ(connectCalls(), calls + 1);
  ASSERT_TRUE(waitLinked());

  // While connected, resuming sends a heartbeat at once.
  ASSERT_TRUE(waitUntil([&] { return framesWithCmd("heartbeat") == 2; }));
  window_.dispatch("blur");
  window_.dispatch("focus");
  ASSERT_TRUE(waitUntil([&] { return framesWithCmd("heartbeat") == 3; }));
  EXPECT_EQ(connectCalls(), calls + 1);
}

TEST_F(WebSocketServiceTest, AFailingLoginCallbackClosesAndReconnects) {
  link_->onAfterConnect = nullptr;
  EXPECT_FALSE(connectNow());
  EXPECT_EQ(logCount("WS连接后初始化失败: WebSocketService.onAfterConnect 未设置"), 1);
  EXPECT_EQ(link_->reconnectAttempts(), 1);
  EXPECT_EQ(link_->connectionStateText(), core::kWsStateReconnecting);
  link_->onAfterConnect = [] { return noLogin(); };
  clock_.advance(1s);
  ASSERT_TRUE(waitLinked());
}

TEST_F(WebSocketServiceTest, ConnectSkipsWhileConnectingOrConnected) {
  service_->setStallWebSockets(true);
  auto first = core::launch(link_->connect());
  EXPECT_FALSE(core::blockOn(link_->connect()));
  EXPECT_EQ(logCount("WS正在连接中，跳过本次连接请求"), 1);
  first.cancel();

  service_->setStallWebSockets(false);
  makeLink();
  ASSERT_TRUE(connectNow());
  EXPECT_TRUE(core::blockOn(link_->connect()));
  EXPECT_EQ(logCount("WS已连接，跳过本次连接请求"), 1);
}

// 100000 scheduled attempts, then quiet until the network returns.
TEST_F(WebSocketServiceTest, AttemptsAreBoundedUntilTheNetworkReturns) {
  ASSERT_TRUE(connectNow());
  service_->closeWebSockets();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));

  // From here every connect fails at once, so the whole back-off runs inside advance().
  failResolve_ = true;
  int boundLines = 0;
  auto previous = core::setAppLogSink([&](std::string_view line) {
    if (line == "WS达到最大重连次数(100000)，停止重连") ++boundLines;
  });
  clock_.advance(std::chrono::hours(24 * 40));
  core::setAppLogSink(previous);

  EXPECT_EQ(link_->reconnectAttempts(), 100000);
  EXPECT_EQ(boundLines, 1);
  EXPECT_EQ(clock_.pendingTimers(), 0u);

  failResolve_ = false;
  network_->change({"wifi"});
  EXPECT_EQ(link_->reconnectAttempts(), 1);
  clock_.advance(1s);
  ASSERT_TRUE(waitLinked());
}

// The server goes away and comes back on the same port; the address is resolved over HTTP
// at every attempt, so the distribution settings are gone with it too.
TEST_F(WebSocketServiceTest, SurvivesARestartedServerOnTheBackOffSchedule) {
  makeLink(/*realResolver=*/true);
  epochMillis_ = 50;  // 15 % jitter
  ASSERT_TRUE(connectNow());
  const int port = service_->port();
  service_.reset();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));

  // Each failed attempt schedules twice, so the second, longer delay is the one waited.
  const std::pair<std::chrono::milliseconds, int> steps[] = {
      {1000ms, 3}, {4600ms, 5}, {18400ms, 7}, {30000ms, 9}, {30000ms, 11}};
  for (const auto& [wait, attemptsAfter] : steps) {
    const int calls = connectCalls();
    clock_.advance(wait - 1ms);
    EXPECT_EQ(connectCalls(), calls) << wait.count();
    clock_.advance(1ms);
    EXPECT_EQ(connectCalls(), calls + 1) << wait.count();
    ASSERT_TRUE(waitUntil([&, n = attemptsAfter] {
      return link_->reconnectAttempts() == n && !link_->connecting();
    })) << wait.count();
  }
  EXPECT_GE(logCount("WS连接失败 socket error: "), 5);
  EXPECT_EQ(logCount("WS将在 4600ms 后进行第 3 次重连"), 1);
  EXPECT_EQ(logCount("WS将在 18400ms 后进行第 5 次重连"), 1);
  EXPECT_EQ(logCount("WS将在 30000ms 后进行第 7 次重连"), 1);
  EXPECT_EQ(link_->connectionStateText(), core::kWsStateReconnecting);

  startService(port);
  clock_.advance(30s);
  ASSERT_TRUE(waitLinked());
  EXPECT_EQ(link_->reconnectAttempts(), 0);
  EXPECT_EQ(service_->webSocketConnections(), 1);
  EXPECT_EQ(service_->requestsTo("v1/misc/configure-distribution").size(), 1u);
}

}  // namespace
}  // namespace wstest
