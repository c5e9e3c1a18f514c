// Task<T>, detach(), launch() and blockOn().
#include "core/async/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/completer.h"
#include "core/async/launch.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"

namespace {

core::Task<int> constant(int v) { co_return v; }

core::Task<int> addOne(core::Task<int> inner) { co_return co_await std::move(inner) + 1; }

core::Task<void> failWith(std::string message) {
  throw std::runtime_error(message);
  co_return;
}

core::Task<int> rethrowThroughTwoLevels() {
  co_await failWith("deep failure");
  co_return 0;
}

core::Task<long> sumOfOnes(int n) {
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += co_await constant(1);
  co_return sum;
}

core::Task<int> waitFor(core::Completer<int> c, int* steps) {
  ++*steps;
  int v = co_await c.task();
  ++*steps;
  co_return v;
}

TEST(TaskTest, IsLazyAndChainsValues) {
  int runs = 0;
  auto counted = [&runs]() -> core::Task<int> {
    ++runs;
    co_return 5;
  };
  core::Task<int> t = counted();
  EXPECT_EQ(runs, 0) << "a task must not start before it is awaited";
  EXPECT_EQ(core::blockOn(addOne(std::move(t))), 6);
  EXPECT_EQ(runs, 1);
}

TEST(TaskTest, ExceptionReachesTheAwaiterThroughNestedTasks) {
  try {
    core::blockOn(rethrowThroughTwoLevels());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "deep failure");
  }
}

TEST(TaskTest, ManyTasksThatFinishAtOnceDoNotGrowTheStack) {
  // Would overflow the stack if every synchronous completion nested a resume.
  EXPECT_EQ(core::blockOn(sumOfOnes(300000)), 300000);
}

TEST(TaskTest, AwaitingTwiceOrAnEmptyTaskIsAnError) {
  auto twice = []() -> core::Task<void> {
    core::Task<int> t = constant(1);
    co_await t;
    co_await t;
  };
  EXPECT_THROW(core::blockOn(twice()), std::logic_error);
  auto empty = []() -> core::Task<void> { co_await core::Task<int>(); };
  EXPECT_THROW(core::blockOn(empty()), std::logic_error);
}

TEST(TaskTest, UnstartedTaskIsDestroyedWithItsParameters) {
  auto marker = std::make_shared<int>(0);
  {
    auto holds = [](std::shared_ptr<int>) -> core::Task<void> { co_return; };
    core::Task<void> t = holds(marker);
    EXPECT_EQ(marker.use_count(), 2);
  }
  EXPECT_EQ(marker.use_count(), 1);
}

TEST(TaskTest, DetachRunsToTheFirstSuspensionAndLogsEscapingErrors) {
  testsupport::LogCapture log;
  core::Completer<int> c;
  int steps = 0;
  waitFor(c, &steps).detach();
  EXPECT_EQ(steps, 1) << "detach starts the task at once";
  c.complete(7);
  EXPECT_EQ(steps, 1) << "the awaiter resumes in a later loop turn, not inside complete()";
  testsupport::drainLoop();
  EXPECT_EQ(steps, 2);

  failWith("nobody listens").detach();
  auto cancelled = []() -> core::Task<void> {
    throw core::Cancelled("page closed");
    co_return;
  };
  cancelled().detach();
  EXPECT_TRUE(log.contains("nobody listens"));
  EXPECT_TRUE(log.contains("cancelled: page closed"));
}

TEST(TaskTest, LaunchedTaskReportsItsOutcomeAndCancelDestroysIt) {
  core::Completer<int> c;
  int steps = 0;
  auto run = core::launch(waitFor(c, &steps));
  EXPECT_FALSE(run.done());
  EXPECT_THROW(run.get(), std::logic_error);
  c.complete(3);
  testsupport::drainLoop();
  ASSERT_TRUE(run.done());
  EXPECT_FALSE(run.failed());
  EXPECT_EQ(run.get(), 3);

  core::Completer<int> never;
  int otherSteps = 0;
  auto other = core::launch(waitFor(never, &otherSteps));
  other.cancel();
  never.complete(1);
  testsupport::drainLoop();
  EXPECT_FALSE(other.done());
  EXPECT_EQ(otherSteps, 1) << "a cancelled launch never resumes";
}

TEST(TaskTest, BlockOnGivesUpOnATaskThatNeverEnds) {
  core::Completer<int> never;
  int steps = 0;
  EXPECT_THROW(core::blockOn(waitFor(never, &steps), std::chrono::milliseconds(1)),
               std::runtime_error);
  never.complete(1);  // arrives after the task was destroyed
  testsupport::drainLoop();
  EXPECT_EQ(steps, 1);
}

}  // namespace
