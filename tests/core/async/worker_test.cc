// runOnWorker(): blocking work off the main thread.
#include "core/async/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/async/launch.h"
#include "tests/support/loop.h"

namespace {

TEST(WorkerTest, RunsOffTheMainThreadAndResumesOnIt) {
  const auto mainThread = std::this_thread::get_id();
  auto body = [](std::thread::id* resumedOn) -> core::Task<std::thread::id> {
    auto job = [] { return std::this_thread::get_id(); };
    auto ranOn = co_await core::runOnWorker(job);
    *resumedOn = std::this_thread::get_id();
    co_return ranOn;
  };
  std::thread::id resumedOn;
  EXPECT_NE(core::blockOn(body(&resumedOn)), mainThread);
  EXPECT_EQ(resumedOn, mainThread);
}

TEST(WorkerTest, MoveOnlyCapturesAndExceptionsTravel) {
  auto digest = core::runOnWorker([p = std::make_unique<int>(20)] { return *p + 1; });
  EXPECT_EQ(core::blockOn(std::move(digest)), 21);
  EXPECT_THROW(core::blockOn(core::runOnWorker([] { throw std::invalid_argument("bad file"); })),
               std::invalid_argument);
}

TEST(WorkerTest, ManyJobsCompleteWithTheirOwnResults) {
  constexpr int kJobs = 40;
  std::vector<core::LaunchedTask<int>> runs;
  for (int i = 0; i < kJobs; ++i)
    runs.push_back(core::launch(core::runOnWorker([i] { return i * i; })));
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    for (auto& r : runs) {
      if (!r.done()) return false;
    }
    return true;
  }));
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].get(), i * i);
}

TEST(WorkerTest, AwaiterDestroyedWhileTheJobRunsDropsTheResult) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto resumed = std::make_shared<bool>(false);
  auto body = [](std::shared_ptr<std::atomic<bool>> release,
                 std::shared_ptr<std::atomic<bool>> finished,
                 std::shared_ptr<bool> resumed) -> core::Task<void> {
    auto job = [release, finished] {
      while (!release->load()) std::this_thread::yield();
      finished->store(true);
      return 1;
    };
    co_await core::runOnWorker(std::move(job));
    *resumed = true;
  };
  { auto run = core::launch(body(release, finished, resumed)); }
  release->store(true);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return finished->load(); }));
  testsupport::drainLoop();
  EXPECT_FALSE(*resumed);
}

TEST(WorkerTest, JobCapturesAreReleasedExactlyOnce) {
  auto shared = std::make_shared<int>(5);
  auto body = [](std::shared_ptr<int> value) -> core::Task<int> {
    auto job = [value] { return *value * 2; };  // named: see the compiler note in task.h
    co_return co_await core::runOnWorker(std::move(job));
  };
  EXPECT_EQ(core::blockOn(body(shared)), 10);
  testsupport::drainLoop();
  EXPECT_EQ(shared.use_count(), 1);
}

}  // namespace
