// sleepFor() and withTimeout() on the manual clock.
#include "core/async/sleep.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/async/completer.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/async/race.h"
#include "tests/support/loop.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kHeartbeatInterval = 30s;
constexpr auto kRingTimeout = 50s;

class SleepTest : public ::testing::Test {
 protected:
  core::ScopedManualClock clock_;
};

core::Task<void> heartbeat(int* beats, core::CancelToken token) {
  for (;;) {
    co_await core::sleepFor(kHeartbeatInterval, token);
    ++*beats;
  }
}

TEST_F(SleepTest, HeartbeatLoopTicksWithTheClockAndStopsOnCancel) {
  int beats = 0;
  core::CancelToken token;
  auto run = core::launch(heartbeat(&beats, token));
  clock_.advance(29s);
  EXPECT_EQ(beats, 0);
  clock_.advance(1s);
  EXPECT_EQ(beats, 1) << "a due timer resumes its task inside advance()";
  clock_.advance(60s);
  EXPECT_EQ(beats, 3);

  token.cancel("link stopped");
  EXPECT_EQ(clock_.pendingTimers(), 0u) << "cancel removes the pending timer";
  testsupport::drainLoop();
  ASSERT_TRUE(run.done());
  EXPECT_THROW(run.get(), core::Cancelled);
  clock_.advance(60s);
  EXPECT_EQ(beats, 3);
}

TEST_F(SleepTest, ManyTasksWaitingForTheSameMomentAllResumeInOrder) {
  constexpr int kTasks = 100;
  std::vector<int> order;
  std::vector<core::CancelToken> tokens(kTasks);
  std::vector<core::LaunchedTask<void>> runs;
  auto ring = [](int id, std::vector<int>* order, core::CancelToken t) -> core::Task<void> {
    co_await core::sleepFor(kRingTimeout, t);
    order->push_back(id);
  };
  for (int i = 0; i < kTasks; ++i) runs.push_back(core::launch(ring(i, &order, tokens[i])));
  EXPECT_EQ(clock_.pendingTimers(), static_cast<std::size_t>(kTasks));

  // Every third is cancelled, every fifth has its owner destroyed before the ring.
  for (int i = 0; i < kTasks; i += 3) tokens[i].cancel("answered elsewhere");
  for (int i = 1; i < kTasks; i += 5) runs[i].cancel();
  clock_.advance(kRingTimeout);
  testsupport::drainLoop();

  std::vector<int> expected;
  for (int i = 0; i < kTasks; ++i) {
    if (i % 3 == 0 || i % 5 == 1) continue;
    expected.push_back(i);
  }
  EXPECT_EQ(order, expected);
  for (int i = 0; i < kTasks; i += 3) {
    if (i % 5 == 1) continue;  // destroyed, not cancelled
    ASSERT_TRUE(runs[i].done());
    EXPECT_THROW(runs[i].get(), core::Cancelled);
  }
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(SleepTest, AlreadyCancelledTokenEndsTheSleepAtOnce) {
  core::CancelToken token;
  token.cancel("gone");
  auto run = core::launch(core::sleepFor(1h, token));
  ASSERT_TRUE(run.done());
  EXPECT_THROW(run.get(), core::Cancelled);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

core::Task<int> answerLater(core::Completer<int> c) { co_return co_await c.task(); }

TEST_F(SleepTest, WithTimeoutFailsWhenTheLimitPassesFirst) {
  constexpr auto kConnectTimeout = 10s;
  core::Completer<int> reply;
  auto run = core::launch(core::withTimeout(answerLater(reply), kConnectTimeout));
  clock_.advance(9s);
  testsupport::drainLoop();
  EXPECT_FALSE(run.done());
  clock_.advance(1s);
  testsupport::drainLoop();
  ASSERT_TRUE(run.done());
  EXPECT_THROW(run.get(), core::TimedOut);
  reply.complete(1);  // too late: dropped
  testsupport::drainLoop();
}

TEST_F(SleepTest, WithTimeoutGivesTheResultAndDropsItsTimer) {
  core::Completer<int> reply;
  auto run = core::launch(core::withTimeout(answerLater(reply), 10s));
  reply.complete(8);
  testsupport::drainLoop();
  ASSERT_TRUE(run.done());
  EXPECT_EQ(run.get(), 8);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

}  // namespace
