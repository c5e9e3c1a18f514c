// A 100 KB Markdown body (headings, lists, tables, code blocks, links, quotes; Chinese and
// Latin mixed) in a scrolled window of 560 x 720, as a post or a bot answer is read:
//
//   BM_LongMarkdownFirstPaint   from making the body to the end of the first frame that
//                               shows its text (first_paint_ms), over several bodies
//   BM_LongMarkdownScroll       then scrolled from the top to the end in steps of `step`
//                               pixels; one frame = the scroll, layout and drawing;
//                               p50/p99/max frame time in ms
//
// Counters: cpu_p50_ms / cpu_p99_ms (the main thread's CPU time per frame; the first paint's
// first_paint_cpu_ms leaves out the parse on the worker), load_avg, rss_mb (resident at the end),
// rss_before_mb, peak_rss_mb (the process's high mark), content_px (height of the body at the end).
// Run under Xvfb:
//   xvfb-run -a build/bench/ui_long_text_bench [--snapshot-dir=DIR]
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "ui/text/markdown_view.h"

namespace {

constexpr size_t kBodyBytes = 100 * 1024;
constexpr int kWidth = 560;
constexpr int kViewportHeight = 720;
// A body not shown after this many frames counts as never shown.
constexpr int kMaxWaitFrames = 100000;
constexpr int kFirstPaintRuns = 5;

std::string snapshotDir;

std::string section(int n) {
  const std::string i = std::to_string(n);
  return "## 第 " + i + " 节 Section " + i +
         "\n\n"
         "这是第 " +
         i +
         " 段说明文字，带有 **加粗**、*斜体*、`inline code` 和一个 "
         "[链接](https://example.com/doc/" +
         i +
         ")。Mixed English words follow, so that lines wrap across both scripts in one paragraph "
         "的样子。\n\n"
         "### 要点 " +
         i +
         "\n\n"
         "- 列表项一：准备工作\n- 列表项二 https://auto.example.com/p/" +
         i +
         "\n- List item three with a longer English sentence to wrap\n\n"
         "1. 第一步\n2. 第二步\n\n"
         "```cpp\nint main() {\n  std::printf(\"hello %d\\n\", " +
         i +
         ");\n  return 0;\n}\n```\n\n"
         "| 名称 | 数量 | Note |\n|---|---:|---|\n| 苹果 | " +
         i +
         " | fresh |\n| 香蕉 | 7 | 黄色 |\n\n"
         "> 引用的内容 " +
         i + "，quoted text.\n\n";
}

std::string longMarkdown() {
  std::string text = "# 长文档 Long document\n\n";
  for (int n = 1; text.size() < kBodyBytes; ++n) text += section(n);
  return text;
}

struct Page {
  Gtk::Window window;
  Gtk::ScrolledWindow scroller;
  ui::MarkdownBody* body = nullptr;
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);

  Page() {
    window.set_default_size(kWidth, kViewportHeight);
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    window.add(scroller);
    window.show_all();
    benchsupport::frame(window, surface);
  }
  // Makes the body and runs frames until one shows its text; the time in ms.
  double open(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    body = Gtk::make_managed<ui::MarkdownBody>(text, false);
    scroller.add(*body);
    body->show();
    for (int i = 0; i < kMaxWaitFrames; ++i) {
      benchsupport::frame(window, surface);
      if (!body->get_children().empty() && body->get_allocated_height() > kViewportHeight) break;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }
  void snapshot(const std::string& name) {
    if (!snapshotDir.empty()) surface->write_to_png(snapshotDir + "/" + name + ".png");
  }
};

void BM_LongMarkdownFirstPaint(benchmark::State& state) {
  const std::string text = longMarkdown();
  std::vector<double> times;
  std::vector<double> cpuTimes;
  for (auto _ : state) {
    Page page;
    const double cpuStart = benchsupport::threadCpuMs();
    times.push_back(page.open(text));
    cpuTimes.push_back(benchsupport::threadCpuMs() - cpuStart);
    page.snapshot("long_markdown_first_screen");
  }
  std::sort(times.begin(), times.end());
  state.counters["first_paint_ms"] = times[times.size() / 2];
  state.counters["first_paint_max_ms"] = times.back();
  std::sort(cpuTimes.begin(), cpuTimes.end());
  state.counters["first_paint_cpu_ms"] = cpuTimes[cpuTimes.size() / 2];
  state.counters["load_avg"] = benchsupport::loadAverage();
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LongMarkdownFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(kFirstPaintRuns);

void BM_LongMarkdownScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  const std::string text = longMarkdown();
  std::vector<double> frames;
  std::vector<double> cpu;
  for (auto _ : state) {
    const double rssBefore = benchsupport::rssMb();
    Page page;
    page.open(text);
    auto adj = page.scroller.get_vadjustment();
    frames.clear();
    // The end moves while blocks further down are measured: go until it stays put.
    while (adj->get_value() < adj->get_upper() - adj->get_page_size()) {
      const double cpuStart = benchsupport::threadCpuMs();
      frames.push_back(benchsupport::timedFrame(page.window, page.surface, [&] {
        adj->set_value(std::min(adj->get_value() + step, adj->get_upper() - adj->get_page_size()));
      }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
      if (frames.size() == 200)
        page.snapshot("long_markdown_scrolled_" + std::to_string(state.range(0)));
    }
    state.counters["content_px"] = adj->get_upper();
    benchsupport::reportFrames(state, frames, rssBefore);
    benchsupport::reportCpu(state, cpu);
    state.counters["load_avg"] = benchsupport::loadAverage();
    state.counters["peak_rss_mb"] = benchsupport::peakRssMb();
  }
}
BENCHMARK(BM_LongMarkdownScroll)->Arg(40)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (!benchsupport::initGtk(argc, argv)) return 1;
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  constexpr const char* kSnapshotFlag = "--snapshot-dir=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kSnapshotFlag, std::strlen(kSnapshotFlag)) == 0) {
      snapshotDir = argv[i] + std::strlen(kSnapshotFlag);
    }
  }
  return benchsupport::runBenchmarks(argc, argv);
}
