// Costs of the core runtime: tasks, bus fan-out, state notification.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <vector>

#include "core/async/completer.h"
#include "core/async/launch.h"
#include "core/async/task.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/state/notifier.h"
#include "core/store/db_worker.h"

namespace {

constexpr int kFanOut = 100;

core::Task<int> child(int v) { co_return v + 1; }

core::Task<void> awaitChildren(benchmark::State& state) {
  int sum = 0;
  for (auto _ : state) {
    sum += co_await child(sum);
    benchmark::DoNotOptimize(sum);
  }
}

// A task that ends at once, created, awaited and completed inside a running task.
void BM_TaskCreateAwaitComplete(benchmark::State& state) { core::blockOn(awaitChildren(state)); }
BENCHMARK(BM_TaskCreateAwaitComplete);

core::Task<int> awaitReply(core::Completer<int> reply) { co_return co_await reply.task(); }

// A task completed by callback code: the resumption goes through the main loop.
void BM_TaskCompletedThroughTheLoop(benchmark::State& state) {
  for (auto _ : state) {
    core::Completer<int> reply;
    auto run = core::launch(awaitReply(reply));
    reply.complete(1);
    while (!run.done()) g_main_context_iteration(nullptr, FALSE);
    benchmark::DoNotOptimize(run.get());
  }
}
BENCHMARK(BM_TaskCompletedThroughTheLoop);

// One record fired and delivered to 100 subscribers of its type.
void BM_BusFanOut(benchmark::State& state) {
  core::EventBus bus;
  int delivered = 0;
  std::vector<core::Subscription> subs;
  for (int i = 0; i < kFanOut; ++i) {
    subs.push_back(bus.on<core::AppEvent>([&delivered](const core::AppEvent&) { ++delivered; }));
  }
  for (auto _ : state) {
    const int target = delivered + kFanOut;
    bus.fireEvent(core::AppEvent{.type = core::AppEvent::kInviteApply});
    while (delivered < target) g_main_context_iteration(nullptr, FALSE);
  }
  state.SetItemsProcessed(state.iterations() * kFanOut);
}
BENCHMARK(BM_BusFanOut);

struct Row {
  int unread = 0;
};
class RowNotifier : public core::Notifier<Row> {
 public:
  RowNotifier() : Notifier(Row{}) {}
};

// setState on a notifier with 100 listeners.
void BM_SetStateWithListeners(benchmark::State& state) {
  auto n = core::makeHolder<RowNotifier>();
  int sum = 0;
  std::vector<core::Subscription> subs;
  for (int i = 0; i < kFanOut; ++i) {
    subs.push_back(n->listen([&sum](const Row& r) { sum += r.unread; }));
  }
  int i = 0;
  for (auto _ : state) n->setState({.unread = ++i});
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kFanOut);
}
BENCHMARK(BM_SetStateWithListeners);

// A database job's trip to the worker thread and back, with an empty job.
void BM_DbWorkerRoundTrip(benchmark::State& state) {
  core::DbWorker db;
  core::blockOn(db.open(":memory:"));
  for (auto _ : state) {
    auto job = [](sqlite3*) { return 1; };
    benchmark::DoNotOptimize(core::blockOn(db.run(job)));
  }
}
BENCHMARK(BM_DbWorkerRoundTrip);

}  // namespace

BENCHMARK_MAIN();
