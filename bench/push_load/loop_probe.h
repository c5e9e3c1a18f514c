// How late the UI loop wakes up: a 5 ms timeout whose every run records how long after
// its due time it came. A wake-up that comes 50 ms late means the loop was busy (or
// blocked) for 50 ms: that is what a user feels as a stall. Each sample also notes the CPU
// time the thread used since the previous one, which tells our own work from time the
// system gave to other processes.
#pragma once

#include <glib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pushload {

class LoopProbe {
 public:
  static constexpr guint kIntervalMs = 5;

  LoopProbe() = default;
  LoopProbe(const LoopProbe&) = delete;
  LoopProbe& operator=(const LoopProbe&) = delete;
  ~LoopProbe() { stop(); }

  void start() {
    stop();
    lateMs_.clear();
    cpuMs_.clear();
    last_ = g_get_monotonic_time();
    lastCpu_ = threadCpuMs();
    source_ = g_timeout_add(kIntervalMs, &LoopProbe::tick, this);
  }
  // Prints every gap in which the thread itself ran longer than `ms` (monotonic seconds),
  // to line up with a profiler's timestamps.
  void traceBusyGaps(double ms) { traceAboveMs_ = ms; }

  void stop() {
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }

  struct Figures {
    double maxMs = 0;
    double p99Ms = 0;
    int over50Ms = 0;
    std::size_t samples = 0;
    double cpuMaxMs = 0;    // the most CPU the thread spent between two wake-ups
    double cpuOfMaxMs = 0;  // ... and in the gap of the latest wake-up
    int cpuOver50Ms = 0;    // gaps in which the thread itself ran for over 50 ms
  };
  Figures figures() const {
    constexpr double kStallMs = 50;
    Figures f;
    std::vector<double> sorted = lateMs_;
    std::sort(sorted.begin(), sorted.end());
    f.samples = sorted.size();
    if (sorted.empty()) return f;
    f.maxMs = sorted.back();
    f.p99Ms = sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    f.over50Ms = static_cast<int>(
        std::count_if(sorted.begin(), sorted.end(), [&](double ms) { return ms > kStallMs; }));
    const auto worst = std::max_element(lateMs_.begin(), lateMs_.end()) - lateMs_.begin();
    f.cpuOfMaxMs = cpuMs_[static_cast<std::size_t>(worst)];
    f.cpuMaxMs = *std::max_element(cpuMs_.begin(), cpuMs_.end());
    f.cpuOver50Ms = static_cast<int>(
        std::count_if(cpuMs_.begin(), cpuMs_.end(), [&](double ms) { return ms > kStallMs; }));
    return f;
  }

 private:
  static gboolean tick(gpointer self) {
    auto* p = static_cast<LoopProbe*>(self);
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t due = p->last_ + std::int64_t{kIntervalMs} * 1000;
    const std::int64_t previous = p->last_;
    p->lateMs_.push_back(static_cast<double>(std::max<std::int64_t>(0, now - due)) / 1000.0);
    p->last_ = now;
    const double cpu = threadCpuMs();
    p->cpuMs_.push_back(cpu - p->lastCpu_);
    if (p->traceAboveMs_ > 0 && cpu - p->lastCpu_ > p->traceAboveMs_) {
      std::fprintf(stderr, "busy gap %.6f %.6f cpu %.1f ms\n", previous / 1e6, now / 1e6,
                   cpu - p->lastCpu_);
    }
    p->lastCpu_ = cpu;
    return G_SOURCE_CONTINUE;
  }

  static double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }

  std::vector<double> lateMs_;
  std::vector<double> cpuMs_;
  std::int64_t last_ = 0;
  double lastCpu_ = 0;
  double traceAboveMs_ = 0;
  guint source_ = 0;
};

}  // namespace pushload
