// TaskScope: tasks that must not outlive their owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/async/completer.h"
#include "core/async/manual_clock.h"
#include "core/async/sleep.h"
#include "core/async/task_scope.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"

using namespace std::chrono_literals;

namespace {

// Stands for a page or a notifier: members its tasks use, and the scope that owns them.
class Owner {
 public:
  explicit Owner(std::shared_ptr<int> afterwards) : afterwards_(std::move(afterwards)) {}

  void startRequest(core::Completer<std::string> reply) { tasks_.spawn(request(std::move(reply))); }
  void startTimer() { tasks_.spawn(tick()); }
  void startSelfDestroying(std::unique_ptr<Owner>* slot, core::Completer<int> next) {
    tasks_.spawn(endOwner(slot, std::move(next)));
  }
  std::size_t running() const { return tasks_.size(); }

 private:
  core::Task<void> request(core::Completer<std::string> reply) {
    text_ = co_await reply.task();  // touches this: must never run once the owner is gone
    ++*afterwards_;
  }
  core::Task<void> tick() {
    co_await core::sleepFor(30s);
    ++*afterwards_;
  }
  core::Task<void> endOwner(std::unique_ptr<Owner>* slot, core::Completer<int> next) {
    std::shared_ptr<int> afterwards = afterwards_;  // a local: still valid after the reset
    slot->reset();  // ends its own owner while running, like a handler closing its page
    co_await next.task();
    ++*afterwards;  // must not run: the task is destroyed at the await
  }

  std::shared_ptr<int> afterwards_;
  std::string text_;
  core::TaskScope tasks_;
};

TEST(TaskScopeTest, OwnerDestroyedWhileARequestIsPending) {
  auto afterwards = std::make_shared<int>(0);
  core::Completer<std::string> reply;
  auto owner = std::make_unique<Owner>(afterwards);
  owner->startRequest(reply);
  EXPECT_EQ(owner->running(), 1u);
  owner.reset();
  reply.complete("late reply");
  testsupport::drainLoop();
  EXPECT_EQ(*afterwards, 0);
}

TEST(TaskScopeTest, OwnerDestroyedWhileATimerIsPending) {
  core::ScopedManualClock clock;
  auto afterwards = std::make_shared<int>(0);
  auto owner = std::make_unique<Owner>(afterwards);
  owner->startTimer();
  EXPECT_EQ(clock.pendingTimers(), 1u);
  owner.reset();
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(1min);
  EXPECT_EQ(*afterwards, 0);
}

TEST(TaskScopeTest, TaskThatEndsItsOwnerIsDestroyedAtItsNextSuspension) {
  auto afterwards = std::make_shared<int>(0);
  core::Completer<int> next;
  auto owner = std::make_unique<Owner>(afterwards);
  Owner* raw = owner.get();
  raw->startSelfDestroying(&owner, next);
  EXPECT_EQ(owner, nullptr);
  next.complete(1);
  testsupport::drainLoop();
  EXPECT_EQ(*afterwards, 0);
  EXPECT_EQ(afterwards.use_count(), 1) << "the task's frame was freed";
}

TEST(TaskScopeTest, FinishedTasksLeaveTheScopeAndErrorsAreLogged) {
  testsupport::LogCapture log;
  core::TaskScope scope;
  core::Completer<int> a, b;
  auto waitThenFail = [](core::Completer<int> c) -> core::Task<void> {
    co_await c.task();
    throw std::runtime_error("refresh failed");
  };
  scope.spawn(a.task());
  scope.spawn(waitThenFail(b));
  EXPECT_EQ(scope.size(), 2u);
  a.complete(1);
  b.complete(2);
  testsupport::drainLoop();
  EXPECT_EQ(scope.size(), 0u);
  EXPECT_TRUE(log.contains("refresh failed"));
}

}  // namespace
