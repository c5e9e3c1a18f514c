// CancelToken and withCancel().
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/completer.h"
#include "core/async/launch.h"
#include "core/async/race.h"
#include "tests/support/loop.h"

namespace {

TEST(CancelTokenTest, FirstReasonWinsAndReachesGio) {
  core::CancelToken token;
  EXPECT_FALSE(token.isCancelled());
  EXPECT_FALSE(g_cancellable_is_cancelled(token.gcancellable()));
  token.cancel("页面已关闭");
  token.cancel("second");
  EXPECT_TRUE(token.isCancelled());
  EXPECT_EQ(token.reason(), "页面已关闭");
  EXPECT_TRUE(g_cancellable_is_cancelled(token.gcancellable()));
  try {
    token.throwIfCancelled();
    FAIL();
  } catch (const core::Cancelled& c) {
    EXPECT_EQ(c.reason(), "页面已关闭");
    EXPECT_STREQ(c.what(), "页面已关闭");
  }
}

TEST(CancelTokenTest, NoneIsNeverCancelled) {
  auto none = core::CancelToken::none();
  none.cancel("ignored");
  EXPECT_FALSE(none.isCancelled());
  EXPECT_EQ(none.gcancellable(), nullptr);
  bool called = false;
  auto reg = none.onCancel([&](const std::string&) { called = true; });
  EXPECT_FALSE(called);
}

TEST(CancelTokenTest, CallbacksRunOnceAndRespectUnregistration) {
  core::CancelToken token;
  std::vector<std::string> calls;
  core::CancelRegistration second;
  auto first = token.onCancel([&](const std::string& why) {
    calls.push_back("first:" + why);
    second.reset();  // unregistered during cancel(): must not run
  });
  second = token.onCancel([&](const std::string&) { calls.push_back("second"); });
  auto dropped = token.onCancel([&](const std::string&) { calls.push_back("dropped"); });
  dropped.reset();
  auto copy = token;  // copies share the state
  copy.cancel("bye");
  token.cancel("again");
  EXPECT_EQ(calls, std::vector<std::string>{"first:bye"});

  auto late = token.onCancel([&](const std::string& why) { calls.push_back("late:" + why); });
  EXPECT_EQ(calls.back(), "late:bye") << "registering on a cancelled token calls at once";
}

struct Probe {
  bool resumed = false;
  bool destroyed = false;
};

struct Sentinel {
  std::shared_ptr<Probe> probe;
  ~Sentinel() { probe->destroyed = true; }
};

core::Task<int> innerRequest(core::Completer<int> reply, std::shared_ptr<Probe> probe) {
  Sentinel local{probe};
  int v = co_await reply.task();
  probe->resumed = true;
  co_return v;
}

TEST(WithCancelTest, CancelWhilePendingResumesWithTheReasonAndDestroysTheInnerTask) {
  core::Completer<int> reply;
  auto probe = std::make_shared<Probe>();
  core::CancelToken token;
  auto run = core::launch(core::withCancel(innerRequest(reply, probe), token));
  ASSERT_FALSE(run.done());

  token.cancel("chat closed");
  EXPECT_FALSE(run.done()) << "cancellation completes in a later loop turn";
  testsupport::drainLoop();
  ASSERT_TRUE(run.done());
  try {
    run.get();
    FAIL();
  } catch (const core::Cancelled& c) {
    EXPECT_EQ(c.reason(), "chat closed");
  }
  EXPECT_TRUE(probe->destroyed) << "the inner task is destroyed where it waited";

  EXPECT_TRUE(reply.complete(9));  // a reply after the cancel is dropped
  testsupport::drainLoop();
  EXPECT_FALSE(probe->resumed);
}

TEST(WithCancelTest, AlreadyCancelledTokenNeverStartsTheTask) {
  core::Completer<int> reply;
  auto probe = std::make_shared<Probe>();
  core::CancelToken token;
  token.cancel("too late");
  bool started = false;
  auto starts = [](bool* s) -> core::Task<int> {
    *s = true;
    co_return 1;
  };
  EXPECT_THROW(core::blockOn(core::withCancel(starts(&started), token)), core::Cancelled);
  EXPECT_FALSE(started);
}

TEST(WithCancelTest, InnerResultOrErrorWinsWhenItComesFirst) {
  core::Completer<int> reply;
  core::CancelToken token;
  auto probe = std::make_shared<Probe>();
  auto run = core::launch(core::withCancel(innerRequest(reply, probe), token));
  reply.complete(4);
  testsupport::drainLoop();
  ASSERT_TRUE(run.done());
  token.cancel("after the fact");
  testsupport::drainLoop();
  EXPECT_EQ(run.get(), 4);

  core::Completer<int> failing;
  core::CancelToken other;
  auto failed = core::launch(core::withCancel(innerRequest(failing, probe), other));
  failing.fail(std::make_exception_ptr(std::out_of_range("bad reply")));
  testsupport::drainLoop();
  ASSERT_TRUE(failed.done());
  EXPECT_THROW(failed.get(), std::out_of_range);
}

TEST(WithCancelTest, OuterDestroyedWhilePendingReleasesEverything) {
  core::Completer<int> reply;
  auto probe = std::make_shared<Probe>();
  core::CancelToken token;
  { auto run = core::launch(core::withCancel(innerRequest(reply, probe), token)); }
  EXPECT_TRUE(probe->destroyed);
  token.cancel("owner gone");
  reply.complete(1);
  testsupport::drainLoop();
  EXPECT_FALSE(probe->resumed);
}

}  // namespace
