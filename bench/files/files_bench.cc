// What users feel of uploads: the object key of a large file (throughput, memory, and
// how long the UI loop is held up meanwhile) and the upload to the stand-in store.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/cpu_time.h"
#include "bench/support/process_memory.h"
#include "bench/support/standin_thread.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "features/files/object_store_client.h"
#include "features/files/object_store_region.h"
#include "features/files/upload_key.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kKeyFileSize = 1024 * kMiB;
constexpr auto kTickInterval = std::chrono::milliseconds(1);
constexpr auto kRunLimit = std::chrono::minutes(5);

// One file per size for the whole run, removed at exit.
class BenchFile {
 public:
  explicit BenchFile(std::int64_t size) {
    gchar* dir = g_dir_make_tmp("larkbay-bench-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    path_ = dir_ + "/data.bin";
    std::string block(kMiB, '\0');
    std::ofstream out(path_, std::ios::binary);
    for (std::int64_t at = 0; at < size; at += kMiB) {
      for (std::size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>(at + i);
      out.write(block.data(),
                static_cast<std::streamsize>(std::min<std::int64_t>(kMiB, size - at)));
    }
  }
  ~BenchFile() {
    g_unlink(path_.c_str());
    g_rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// Runs the main loop until the task ends, with a 1 ms ticker that measures the longest
// time the loop could not run, and the loop thread's CPU time.
template <class T>
T runMeasured(core::Task<T> task, double* maxStallMs, double* loopCpuMs) {
  struct Ticker {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    double maxGapMs = 0;
  } ticker;
  guint source = g_timeout_add(
      static_cast<guint>(kTickInterval.count()),
      [](gpointer p) -> gboolean {
        auto* t = static_cast<Ticker*>(p);
        const auto now = std::chrono::steady_clock::now();
        t->maxGapMs =
            std::max(t->maxGapMs, std::chrono::duration<double, std::milli>(now - t->last).count());
        t->last = now;
        return G_SOURCE_CONTINUE;
      },
      &ticker);
  const double cpu0 = benchsupport::threadCpuMs();
  auto run = core::launch(std::move(task));
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (!run.done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  *loopCpuMs = benchsupport::threadCpuMs() - cpu0;
  g_source_remove(source);
  *maxStallMs = std::max(0.0, ticker.maxGapMs - kTickInterval.count());
  return run.get();
}

// The stand-in store off the UI loop: its work (it checks and hashes every byte) is not the
// client's.
struct StoreThread {
  std::unique_ptr<standin::StandinObjectStore> objectStore;
  benchsupport::StandinThread thread{
      [this](standin::StandinService& s) {
        objectStore = std::make_unique<standin::StandinObjectStore>(
            s, standin::StandinObjectStore::Options{.keepBytes = false});
      },
      [this] { objectStore.reset(); }};
  void run(std::function<void()> fn) { thread.run(std::move(fn)); }
  standin::StandinService& service() { return thread.service(); }
  standin::StandinObjectStore& store() { return *objectStore; }
};

void BM_UploadKeyOf1GiBFile(benchmark::State& state) {
  static BenchFile file(kKeyFileSize);
  double stall = 0, cpu = 0, peakDelta = 0;
  for (auto _ : state) {
    const long before = benchsupport::statusKiB("VmRSS");
    benchsupport::resetPeakRss();
    std::string key = runMeasured(files::uploadKeyForFile(file.path()), &stall, &cpu);
    peakDelta =
        std::max(peakDelta, static_cast<double>(benchsupport::statusKiB("VmHWM") - before) / 1024);
    benchmark::DoNotOptimize(key);
  }
  state.SetBytesProcessed(state.iterations() * kKeyFileSize);
  state.counters["peak_rss_rise_MiB"] = peakDelta;
  state.counters["loop_max_stall_ms"] = stall;
  state.counters["loop_cpu_ms"] = cpu;
}
BENCHMARK(BM_UploadKeyOf1GiBFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UploadToStandinStore(benchmark::State& state) {
  const std::int64_t size = state.range(0) * kMiB;
  BenchFile file(size);
  StoreThread server;
  std::string token;
  server.run([&] {
    server.store().expectKey("bench.bin");
    token = server.store().makeToken();
  });
  core::Settings saved = core::settings();
  core::Settings s = saved;
  s.objectStoreUploadHost = server.store().uploadHost();
  core::setSettings(s);
  files::clearRegionCache();
  double stall = 0, cpu = 0, worstStall = 0, worstCpu = 0;
  for (auto _ : state) {
    auto put = files::putFile(file.path(), "bench.bin", token, files::PutOptions{});
    files::PutResult r = runMeasured(std::move(put), &stall, &cpu);
    worstStall = std::max(worstStall, stall);
    worstCpu = std::max(worstCpu, cpu);
    if (r.fsize != size) state.SkipWithError("the store kept another size");
    state.PauseTiming();
    server.run([&] {
      server.service().clearRequests();
      server.store().reset();
    });
    state.ResumeTiming();
  }
  core::setSettings(saved);
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["loop_max_stall_ms"] = worstStall;
  state.counters["loop_cpu_ms"] = worstCpu;
}
// 1 MiB goes as one form upload, the others in 4 MiB parts, 3 at a time.
BENCHMARK(BM_UploadToStandinStore)
    ->Arg(1)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
