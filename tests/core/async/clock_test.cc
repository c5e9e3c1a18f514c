// ManualClock, SystemClock and the current clock.
#include "core/async/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/async/manual_clock.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"

using namespace std::chrono_literals;

namespace {

TEST(ManualClockTest, FiresDueTimersInTimeOrderAtTheirOwnTime) {
  core::ManualClock clock;
  const auto start = clock.now();
  std::vector<std::string> fired;
  std::vector<core::Clock::duration> at;
  auto note = [&](std::string name) {
    return [&, name] {
      fired.push_back(name);
      at.push_back(clock.now() - start);
    };
  };
  auto c = clock.schedule(30s, note("c"));
  auto a = clock.schedule(10s, note("a"));
  auto b1 = clock.schedule(20s, note("b1"));
  auto b2 = clock.schedule(20s, note("b2"));  // same time: in scheduling order
  auto late = clock.schedule(50s, note("late"));

  clock.advance(29s);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b1", "b2"}));
  EXPECT_EQ(at, (std::vector<core::Clock::duration>{10s, 20s, 20s}));
  EXPECT_EQ(clock.now() - start, 29s);
  EXPECT_TRUE(c.pending());
  EXPECT_FALSE(a.pending());
  clock.advance(1s);
  EXPECT_EQ(fired.back(), "c");
  EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST(ManualClockTest, TimersScheduledWhileAdvancingFireWhenDueInRange) {
  core::ManualClock clock;
  std::vector<int> beats;
  std::optional<core::TimerHandle> next;
  std::function<void()> beat = [&] {
    beats.push_back(static_cast<int>(beats.size()) + 1);
    next = clock.schedule(30s, beat);  // a heartbeat that re-arms itself
  };
  next = clock.schedule(30s, beat);
  clock.advance(95s);
  EXPECT_EQ(beats, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(clock.pendingTimers(), 1u);
  next.reset();
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ManualClockTest, HandlesCancelOnResetDestroyAndInsideTheirOwnCallback) {
  core::ManualClock clock;
  int fired = 0;
  auto cancelled = clock.schedule(1s, [&] { ++fired; });
  cancelled.cancel();
  {
    auto dropped = clock.schedule(1s, [&] { ++fired; });
  }
  core::TimerHandle moved = clock.schedule(1s, [&] { ++fired; });
  moved = core::TimerHandle();  // assigning over a handle cancels its timer

  auto selfDestroying = std::make_unique<core::TimerHandle>();
  *selfDestroying = clock.schedule(1s, [&] {
    selfDestroying.reset();  // the handle, and its copy of this callback, go now
    ++fired;
  });
  clock.advance(2s);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(selfDestroying);
}

TEST(ManualClockTest, ThrowingCallbackIsLoggedAndLaterTimersStillFire) {
  testsupport::LogCapture log;
  core::ManualClock clock;
  bool later = false;
  auto bad = clock.schedule(1s, [] { throw std::runtime_error("handler failed"); });
  auto good = clock.schedule(2s, [&] { later = true; });
  clock.advance(2s);
  EXPECT_TRUE(later);
  EXPECT_TRUE(log.contains("handler failed"));
}

TEST(SystemClockTest, FiresOnTheMainLoopUnlessCancelled) {
  core::SystemClock clock;
  int fired = 0, cancelledFired = 0;
  auto handle = clock.schedule(0s, [&] { ++fired; });
  auto cancelled = clock.schedule(0s, [&] { ++cancelledFired; });
  cancelled.cancel();
  EXPECT_EQ(fired, 0) << "never inside schedule()";
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return fired == 1; }));
  testsupport::drainLoop();
  EXPECT_EQ(cancelledFired, 0);
  EXPECT_FALSE(handle.pending());

  core::TimerHandle self;
  self = clock.schedule(0s, [&] {
    self.cancel();  // cancelling from its own callback is harmless
    ++fired;
  });
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return fired == 2; }));
}

TEST(ClockTest, ScopedManualClockIsTheCurrentClockWhileItLives) {
  core::Clock* system = &core::clock();
  {
    core::ScopedManualClock manual;
    EXPECT_EQ(&core::clock(), &manual);
    {
      core::ScopedManualClock nested;
      EXPECT_EQ(&core::clock(), &nested);
    }
    EXPECT_EQ(&core::clock(), &manual);
  }
  EXPECT_EQ(&core::clock(), system);
}

}  // namespace
