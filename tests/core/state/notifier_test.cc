// Notifier<S>: publishing records and everything its dispose ends.
#include "core/state/notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/completer.h"
#include "core/async/launch.h"
#include "core/async/race.h"
#include "core/state/container.h"
#include "core/state/state_holder.h"
#include "tests/core/state/tag.h"
#include "tests/support/loop.h"

namespace {

using statetest::tag;

struct SearchState {
  bool loading = false;
  std::string query{};
  std::vector<std::string> results{};
};

// A search screen's logic: one request at a time, the previous one cancelled.
class SearchNotifier : public core::Notifier<SearchState> {
 public:
  SearchNotifier(core::StateHolder<int>* watched, std::vector<std::string>* log)
      : Notifier(SearchState{}, "搜索已关闭"), log_(log) {
    own(watched->listen([this](const int& v) { log_->push_back(tag("watched ", v)); }));
  }

  // The reply arrives through the completer the test keeps.
  void search(std::string query, core::Completer<std::vector<std::string>> reply) {
    if (current_) current_->cancel("新的搜索");
    current_ = core::CancelToken();
    own(*current_);
    setState({.loading = true, .query = query});
    spawn(run(std::move(query), std::move(reply), *current_));
  }

  // A request that is not owned by the notifier, like a caller awaiting with its token.
  core::CancelToken requestToken() const { return token(); }

 protected:
  void onDispose() override { log_->push_back("onDispose with " + state().query); }

 private:
  core::Task<void> run(std::string query, core::Completer<std::vector<std::string>> reply,
                       core::CancelToken token) {
    try {
      auto results = co_await core::withCancel(reply.task(), token);
      setState({.loading = false, .query = query, .results = std::move(results)});
    } catch (const core::Cancelled& c) {
      log_->push_back("cancelled: " + c.reason());
    }
  }

  std::vector<std::string>* log_;
  std::optional<core::CancelToken> current_;
};

TEST(NotifierTest, NewerRequestCancelsTheOlderOneAndPublishesItsResult) {
  core::StateHolder<int> watched(0);
  std::vector<std::string> log;
  auto n = core::makeHolder<SearchNotifier>(&watched, &log);
  std::vector<std::string> seen;
  auto sub = n->listen([&](const SearchState& s) {
    seen.push_back(s.query + (s.loading ? "…" : tag("=", s.results.size())));
  });
  core::Completer<std::vector<std::string>> first, second;
  n->search("ca", first);
  n->search("cat", second);
  testsupport::drainLoop();
  EXPECT_EQ(log, (std::vector<std::string>{"cancelled: 新的搜索"}));
  second.complete({"cat", "catalog"});
  first.complete({"late"});
  testsupport::drainLoop();
  EXPECT_EQ(seen, (std::vector<std::string>{"ca…", "cat…", "cat=2"}));
  EXPECT_EQ(n->state().results, (std::vector<std::string>{"cat", "catalog"}));
}

TEST(NotifierTest, DisposeEndsTasksTokensSubscriptionsAndListeners) {
  core::StateHolder<int> watched(0);
  std::vector<std::string> log;
  auto n = core::makeHolder<SearchNotifier>(&watched, &log);
  int heard = 0;
  auto sub = n->listen([&](const SearchState&) { ++heard; });
  core::Completer<std::vector<std::string>> reply;
  n->search("dog", reply);
  heard = 0;

  // Someone else awaiting with the notifier's token.
  core::Completer<int> outside;
  auto other = core::launch(core::withCancel(outside.task(), n->requestToken()));
  watched.set(1);
  EXPECT_EQ(watched.listenerCount(), 1u);

  n->dispose();
  EXPECT_EQ(log.back(), "onDispose with dog") << "onDispose runs first, with state intact";
  EXPECT_EQ(watched.listenerCount(), 0u) << "owned subscriptions are dropped";
  testsupport::drainLoop();
  ASSERT_TRUE(other.done());
  try {
    other.get();
    FAIL();
  } catch (const core::Cancelled& c) {
    EXPECT_EQ(c.reason(), "搜索已关闭");
  }
  // The owned search task was destroyed, not resumed: no "cancelled:" line from it.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("cancelled", 0) == 0; }),
            0);
  reply.complete({"late"});
  n->setState({.query = "ignored"});
  testsupport::drainLoop();
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(n->state().query, "dog");
}

struct Counter {
  int value = 0;
};
class CounterNotifier : public core::Notifier<Counter> {
 public:
  CounterNotifier() : Notifier(Counter{}) {}
};

inline const core::Provider<CounterNotifier> counterProvider{
    "counterProvider", [](core::Container&) { return core::makeHolder<CounterNotifier>(); }};

TEST(NotifierTest, DisposedFromInsideItsOwnListener) {
  core::Container container;
  auto weak = std::weak_ptr<CounterNotifier>(container.get(counterProvider));
  std::vector<std::string> calls;
  auto first = container.get(counterProvider)->listen([&](const Counter& c) {
    container.discard(counterProvider);           // the last owner lets go: the notifier is freed
    calls.push_back(tag("first saw ", c.value));  // c is still valid
  });
  auto second =
      container.get(counterProvider)->listen([&](const Counter&) { calls.push_back("second"); });
  CounterNotifier* raw = container.get(counterProvider).get();  // no reference kept
  raw->setState({.value = 7});
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(calls, (std::vector<std::string>{"first saw 7"}));
  EXPECT_EQ(container.get(counterProvider)->state().value, 0) << "next use starts fresh";
}

}  // namespace
