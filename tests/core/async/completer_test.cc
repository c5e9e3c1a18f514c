// Completer<T>: completion from callbacks and other threads, late and missing results.
#include "core/async/completer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "core/async/launch.h"
#include "tests/support/loop.h"

namespace {

core::Task<std::string> relay(core::Completer<std::string> c) { co_return co_await c.task(); }

core::Task<void> record(core::Completer<std::string> c, std::shared_ptr<std::string> out) {
  *out = co_await c.task();
}

TEST(CompleterTest, ResultBeforeAwaitIsKept) {
  core::Completer<std::string> c;
  EXPECT_TRUE(c.complete("early"));
  EXPECT_TRUE(c.isCompleted());
  EXPECT_EQ(core::blockOn(relay(c)), "early");
}

TEST(CompleterTest, CompletionFromAnotherThreadResumesOnTheMainThread) {
  core::Completer<std::string> c;
  const auto mainThread = std::this_thread::get_id();
  std::thread::id resumedOn;
  auto body = [](core::Completer<std::string> c,
                 std::thread::id* where) -> core::Task<std::string> {
    auto v = co_await c.task();
    *where = std::this_thread::get_id();
    co_return v;
  };
  std::thread producer([c] { c.complete("from worker"); });
  EXPECT_EQ(core::blockOn(body(c, &resumedOn)), "from worker");
  producer.join();
  EXPECT_EQ(resumedOn, mainThread);
}

TEST(CompleterTest, FirstResultWinsAndLaterOnesAreIgnored) {
  core::Completer<int> c;
  auto t = [](core::Completer<int> c) -> core::Task<int> { co_return co_await c.task(); };
  auto run = core::launch(t(c));
  EXPECT_TRUE(c.fail(std::make_exception_ptr(std::runtime_error("network"))));
  EXPECT_FALSE(c.complete(5));
  testsupport::drainLoop();
  ASSERT_TRUE(run.failed());
  EXPECT_THROW(run.get(), std::runtime_error);
}

TEST(CompleterTest, DroppingEveryCopyWithoutAResultBreaksThePromise) {
  auto task = [] {
    core::Completer<int> c;
    return c.task();  // the only producer copy dies here
  }();
  EXPECT_THROW(core::blockOn(std::move(task)), core::BrokenPromise);
}

// The sanitizer build also fails these on any use of the freed frame.
TEST(CompleterTest, ResultAfterTheAwaiterIsGoneIsDroppedSafely) {
  core::Completer<std::string> c;
  auto out = std::make_shared<std::string>("unset");
  { auto run = core::launch(record(c, out)); }  // destroyed while waiting
  EXPECT_EQ(out.use_count(), 1) << "the destroyed frame released its parameters";
  EXPECT_TRUE(c.complete("late"));
  testsupport::drainLoop();
  EXPECT_EQ(*out, "unset");
}

TEST(CompleterTest, ResultPostedJustBeforeTheAwaiterIsDestroyedIsDropped) {
  core::Completer<std::string> c;
  auto out = std::make_shared<std::string>("unset");
  auto run = std::make_unique<core::LaunchedTask<void>>(core::launch(record(c, out)));
  c.complete("queued");  // the resumption is now posted
  run.reset();           // and the frame goes before it runs
  testsupport::drainLoop();
  EXPECT_EQ(*out, "unset");
}

TEST(CompleterTest, TaskCanBeTakenOnce) {
  core::Completer<int> c;
  auto first = c.task();
  EXPECT_THROW((void)c.task(), std::logic_error);
}

}  // namespace
