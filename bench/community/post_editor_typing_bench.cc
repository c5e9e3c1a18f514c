// Typing into the post editor while its content holds 100 KB of Markdown, in a 1280 x 800
// window (the writing tips shown), the live " 字" count included.
//
//   BM_TypeIntoLongPost/gap_ms:<g>
//       keys pressed every g ms in the middle of the content (a letter, a Chinese
//       character, a blank, ...), each as a key event handed to GTK the way the window
//       system delivers it; one iteration = one key, timed from its delivery to the end of
//       the first frame clock paint in which the content view drew again (after-paint).
//
// Counters (ms): key_p50/p99/max_ms, cpu_p50/p99_ms (main thread CPU over the same span),
// handle_p50_ms (the key's handlers), wait_p50_ms (from them to the start of the frame that
// painted it), paints_per_key, count_p50_ms (the count of the whole text alone), content_kb,
// load1 (the 1-minute load average at the start). Run under Xvfb:
//   xvfb-run -a build/bench/community_post_editor_typing_bench
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/state/container.h"
#include "features/community/editor_word_count.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/post_editor_page.h"
#include "tests/support/synth_keys.h"

namespace {

constexpr std::size_t kContentBytes = 100 * 1024;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kWarmUpKeys = 20;
constexpr gint64 kWaitLimitUs = 10 * G_USEC_PER_SEC;

template <typename Pred>
bool editorIterateUntil(Pred pred) {
  const gint64 limit = g_get_monotonic_time() + kWaitLimitUs;
  while (!pred()) {
    if (g_get_monotonic_time() > limit) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

std::string longMarkdown() {
  std::string text;
  for (int n = 0; text.size() < kContentBytes; ++n) {
    text += "## 第 " + std::to_string(n) + " 节\n\n今天拍了湖边的芦苇，光线 **很柔和**，"
            "f/2.0 1/500s ISO 100 😀👍🏽\n\n- 器材：35mm 定焦\n- 地点：西湖\n\n";
  }
  return text;
}

double editorPercentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

struct EditorKey {
  gint64 delivered = 0;
  double cpuAtDelivery = 0;
  gint64 handled = 0;
  gint64 frameStarted = 0;
  double cpuMs = 0;
  bool pending = false;
  bool drawn = false;
  bool done = false;
  double wallMs = 0;
};

void BM_TypeIntoLongPost(benchmark::State& state) {
  const gint64 gapUs = state.range(0) * 1000;
  const double load1 = benchsupport::loadAverage();
  core::Container container;
  container.get(app::homeCoverArgsProvider)->set(nlohmann::json{{"baId", 1}, {"draftId", 0}});
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  auto* page = Gtk::make_managed<community::PostEditorPage>(container);
  window.add(*page);
  window.show_all();
  const std::string text = longMarkdown();
  page->contentField().buffer()->set_text(text);
  auto buffer = page->contentField().buffer();
  buffer->place_cursor(buffer->get_iter_at_offset(buffer->get_char_count() / 2));
  page->contentField().view().grab_focus();

  EditorKey key;
  int paints = 0;
  page->contentField().view().signal_draw().connect(
      [&key](const Cairo::RefPtr<Cairo::Context>&) {
        if (key.pending) key.drawn = true;
        return false;
      },
      false);
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  struct Watch {
    EditorKey* key;
    int* paints;
  } watch{&key, &paints};
  const gulong afterPaint =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                         auto* w = static_cast<Watch*>(p);
                         ++*w->paints;
                         EditorKey& k = *w->key;
                         if (!k.pending || !k.drawn) return;
                         k.wallMs = static_cast<double>(g_get_monotonic_time() - k.delivered) / 1e3;
                         k.cpuMs = benchsupport::threadCpuMs() - k.cpuAtDelivery;
                         k.pending = false;
                         k.done = true;
                       }),
                       &watch);
  // The last frame to start before the key's view was painted.
  const gulong beforePaint =
      g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                         EditorKey& k = *static_cast<EditorKey*>(p);
                         if (k.pending && k.handled) k.frameStarted = g_get_monotonic_time();
                       }),
                       &key);
  editorIterateUntil([&] { return paints > 0 && page->layout().tipsShown(); });
  benchsupport::pump();

  const gunichar letters[] = {'a', 0x4F60, 'b', 0x597D, ' ', 'c', 0x4EEC, 0xFF0C};
  std::vector<double> wall, cpu, handling, waiting;
  int typed = 0;
  const auto typeOne = [&]() {
    const gint64 due = g_get_monotonic_time() + gapUs;
    // A timer of its own: with no animation or caret blink running nothing else wakes the loop.
    GSource* wake = g_timeout_source_new(static_cast<guint>(gapUs / 1000));
    g_source_set_callback(wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr,
                          nullptr);
    g_source_attach(wake, nullptr);
    editorIterateUntil([&] { return g_get_monotonic_time() >= due; });
    g_source_destroy(wake);
    g_source_unref(wake);
    key = EditorKey{};
    key.delivered = g_get_monotonic_time();
    key.cpuAtDelivery = benchsupport::threadCpuMs();
    key.pending = true;
    testsupport::typeCharacter(window.get_window()->gobj(), letters[typed++ % std::size(letters)]);
    key.handled = g_get_monotonic_time();
    return editorIterateUntil([&] { return key.done; });
  };
  for (int i = 0; i < kWarmUpKeys; ++i) typeOne();
  const int paintsBefore = paints;
  for (auto _ : state) {
    if (!typeOne()) {
      state.SkipWithError("a key's frame was never painted");
      break;
    }
    wall.push_back(key.wallMs);
    cpu.push_back(key.cpuMs);
    handling.push_back(static_cast<double>(key.handled - key.delivered) / 1e3);
    waiting.push_back(key.frameStarted ? static_cast<double>(key.frameStarted - key.handled) / 1e3 : 0);
    state.SetIterationTime(key.wallMs / 1e3);
  }
  const int measuredPaints = paints - paintsBefore;
  g_signal_handler_disconnect(clock, afterPaint);
  g_signal_handler_disconnect(clock, beforePaint);
  std::vector<double> counts;
  const std::string now = buffer->get_text();
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(community::editorWordCountText(now));
    counts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["key_p50_ms"] = editorPercentile(wall, 0.5);
  state.counters["key_p99_ms"] = editorPercentile(wall, 0.99);
  state.counters["key_max_ms"] = editorPercentile(wall, 1.0);
  state.counters["cpu_p50_ms"] = editorPercentile(cpu, 0.5);
  state.counters["cpu_p99_ms"] = editorPercentile(cpu, 0.99);
  state.counters["handle_p50_ms"] = editorPercentile(handling, 0.5);
  state.counters["wait_p50_ms"] = editorPercentile(waiting, 0.5);
  state.counters["paints_per_key"] =
      wall.empty() ? 0 : static_cast<double>(measuredPaints) / static_cast<double>(wall.size());
  state.counters["count_p50_ms"] = editorPercentile(counts, 0.5);
  state.counters["content_kb"] = static_cast<double>(now.size()) / 1024.0;
  state.counters["load1"] = load1;
}

BENCHMARK(BM_TypeIntoLongPost)
    ->ArgNames({"gap_ms"})
    ->Arg(30)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
