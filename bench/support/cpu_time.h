// CPU time next to wall time: on a shared machine a frame's wall time includes waiting for
// a core, its thread CPU time does not.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <fstream>
#include <vector>

namespace benchsupport {

// This thread's CPU time in ms.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU time of all this process's threads in ms (work a frame hands to helper threads).
inline double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The one-minute load average, to read the figures by.
inline double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// cpu_mean_ms, cpu_p50_ms and cpu_p99_ms of per-frame CPU times.
inline void reportCpu(benchmark::State& state, std::vector<double> cpu) {
  std::sort(cpu.begin(), cpu.end());
  const auto at = [&](double q) {
    return cpu.empty() ? 0.0 : cpu[static_cast<std::size_t>(q * (cpu.size() - 1))];
  };
  double sum = 0;
  for (double ms : cpu) sum += ms;
  state.counters["cpu_mean_ms"] = cpu.empty() ? 0.0 : sum / static_cast<double>(cpu.size());
  state.counters["cpu_p50_ms"] = at(0.5);
  state.counters["cpu_p99_ms"] = at(0.99);
}

}  // namespace benchsupport
