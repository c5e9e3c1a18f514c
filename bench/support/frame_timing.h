// Frame timing for benchmarks of GTK views: a frame is what the frame clock does after a
// change (pending events, layout, drawing), timed on the wall clock; figures are reported as
// Google Benchmark counters.
#pragma once

#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"

namespace benchsupport {

// Starts GTK and gtkmm for a view benchmark; false, with a message, without a display.
inline bool initGtk(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s needs a display (run it under xvfb-run)\n", argv[0]);
    return false;
  }
  Gtk::Main::init_gtkmm_internals();
  return true;
}

// Runs the registered benchmarks with the command line's options.
inline int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

inline double rssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The process's resident high mark.
inline double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

inline void pump() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Lays out and paints `window` onto `surface` as the frame clock would.
inline void frame(Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  // A layout that moves the scroll extent asks for one more pass (the scroll bar's).
  constexpr int kLayoutPasses = 2;
  pump();
  for (int pass = 0; pass < kLayoutPasses; ++pass) {
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  }
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  pump();
}

// Video frames as they come, for `duration`: sleeps until the loop has something to do
// (the next frame notice), then times one frame of `window`, wall and thread CPU in ms.
inline void timeVideoFrames(Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                            std::chrono::steady_clock::duration duration,
                            std::vector<double>& wall, std::vector<double>& cpu) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    const double c0 = threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    frame(window, surface);
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(threadCpuMs() - c0);
  }
}

// Runs `change`, then one frame; the time in ms.
template <typename Change>
double timedFrame(Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                  Change&& change) {
  const auto start = std::chrono::steady_clock::now();
  change();
  frame(window, surface);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Scrolls `adjustment` from the top in steps of `step` to its end (at most `maxFrames`
// steps), one timed frame per step; the times in ms.
template <typename Adjustment>
std::vector<double> scrollFrames(Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                                 Adjustment& adjustment, double step, std::size_t maxFrames) {
  std::vector<double> frames;
  for (double v = step; v <= adjustment->get_upper() - adjustment->get_page_size() &&
                        frames.size() < maxFrames;
       v += step) {
    frames.push_back(timedFrame(window, surface, [&] { adjustment->set_value(v); }));
  }
  return frames;
}

// frames, frame_p50_ms, frame_p99_ms, frame_max_ms, rss_mb and rss_before_mb.
inline void reportFrames(benchmark::State& state, std::vector<double> frames, double rssBefore) {
  std::sort(frames.begin(), frames.end());
  const auto at = [&](double q) {
    return frames.empty() ? 0.0 : frames[static_cast<std::size_t>(q * (frames.size() - 1))];
  };
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["frame_p50_ms"] = at(0.5);
  state.counters["frame_p99_ms"] = at(0.99);
  state.counters["frame_max_ms"] = frames.empty() ? 0.0 : frames.back();
  state.counters["rss_mb"] = rssMb();
  state.counters["rss_before_mb"] = rssBefore;
}

// Scrolls a list that pages itself in: one timed frame per step of `step` pixels towards
// the end, until `done()` (or `maxFrames` frames); pages that `loading()` reports arrive
// between frames, as they would while the user scrolls. The times in ms; with `cpuMs`, each
// frame's thread CPU time in ms too.
template <typename Adjustment, typename Loading, typename Done>
std::vector<double> pagedScrollFrames(Gtk::Window& window,
                                      const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                                      Adjustment& adjustment, double step, std::size_t maxFrames,
                                      Loading&& loading, Done&& done,
                                      std::vector<double>* cpuMs = nullptr) {
  std::vector<double> frames;
  while (!done() && frames.size() < maxFrames) {
    const double cpuStart = threadCpuMs();
    frames.push_back(timedFrame(window, surface, [&] {
      const double end = adjustment->get_upper() - adjustment->get_page_size();
      adjustment->set_value(std::min(end, adjustment->get_value() + step));
    }));
    if (cpuMs) cpuMs->push_back(threadCpuMs() - cpuStart);
    if (loading()) pump();
  }
  return frames;
}

// The children of `container` that carry the style class, as row widgets alive.
inline int childrenWithClass(Gtk::Container& container, const char* cssClass) {
  int n = 0;
  for (Gtk::Widget* child : container.get_children()) {
    if (child->get_style_context()->has_class(cssClass)) ++n;
  }
  return n;
}

}  // namespace benchsupport
