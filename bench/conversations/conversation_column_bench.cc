// The conversation column itself (badged avatars, marks, titles, previews, times) over
// 10,000 conversations from the stand-in service, in a 360 x 720 window.
//
//   BM_ScrollColumn   scrolls from the top to the end in steps of `step` pixels; one frame =
//                     the adjustment moves, then layout and drawing; p50/p99/max in ms
//
// Counters: cpu_mean_ms/cpu_p50_ms/cpu_p99_ms (the frame's CPU time on this thread: the same frames
// without the waits of a loaded machine), rows_created (row widgets the column made), rss_mb
// (resident memory after the run), rss_before_mb (before the column was built), load_ms (first list
// load to the first frame with rows). Run under Xvfb:
//   xvfb-run -a build-rel/bench/conversations_column_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/views/conversation_list_view.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_pins.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kRows = 10000;
constexpr int kWidth = 360;
constexpr int kViewportHeight = 720;
constexpr int kPins = 6;

std::vector<standin::ConversationEntry> conversations() {
  std::vector<standin::ConversationEntry> rows;
  rows.reserve(kRows);
  const proto::ChatType types[] = {proto::CT_P2P, proto::CT_GROUP, proto::CT_BOT};
  for (int i = 0; i < kRows; ++i) {
    auto row = standin::conversationEntry(
        std::to_string(100000 + i), types[i % 3], "会话 " + std::to_string(i) + " · 产品讨论组",
        "最近一条消息的预览文字，第 " + std::to_string(i) + " 条", i % 5 == 0 ? i % 120 : 0);
    row.set_isat(i % 17 == 0 ? 1 : 0);
    row.set_nonotify(i % 9 == 0 ? 1 : 0);
    row.set_isvip(i % 4 == 0 ? 1 : 0);
    row.set_certificationlevel(i % 13 == 0 ? 1 + i % 2 : 0);
    row.set_msgtime(1765800000 - i * 60);
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_ScrollColumn(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  std::vector<double> frames;
  std::vector<double> cpu;
  int created = 0;
  double loadMs = 0;
  const double rssBefore = benchsupport::rssMb();
  for (auto _ : state) {
    standin::StandinService service;
    benchsupport::useStandin(service.baseUrl());
    standin::ConversationsStandin server(service, conversations());
    standin::PinsStandin pins(service, &server);
    std::vector<nlohmann::json> pinned;
    for (int i = 0; i < kPins; ++i) {
      pinned.push_back(standin::pinEntry(i + 1, std::to_string(100000 + i), 1));
    }
    pins.setPins(std::move(pinned));

    core::Container container;
    Gtk::Window window;
    window.set_default_size(kWidth, kViewportHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
    const auto start = std::chrono::steady_clock::now();
    auto* column = Gtk::make_managed<conversations::ConversationListView>(container);
    window.add(*column);
    window.show_all();
    auto list = container.get(conversations::conversationListProvider);
    while (list->rows().size() < static_cast<std::size_t>(kRows)) {
      g_main_context_iteration(nullptr, TRUE);
    }
    benchsupport::frame(window, surface);
    loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    auto adj = column->get_vadjustment();
    frames.clear();
    cpu.clear();
    for (double v = step; v <= adj->get_upper() - adj->get_page_size(); v += step) {
      const double cpuStart = benchsupport::threadCpuMs();
      frames.push_back(benchsupport::timedFrame(window, surface, [&] { adj->set_value(v); }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
    }
    created = column->createdRows();
    window.remove();
    benchsupport::pump();
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  benchsupport::reportCpu(state, std::move(cpu));
  state.counters["rows_created"] = created;
  state.counters["load_ms"] = loadMs;
}
BENCHMARK(BM_ScrollColumn)->Arg(40)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
