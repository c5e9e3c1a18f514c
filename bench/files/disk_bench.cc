// A cloud disk folder of 5,000 items in the disk dialog, 600 by 520, against the stand-in:
// the first frame (from the list's answer to the painted rows), then scrolling to the end
// with every frame moving the list by `step` pixels.
//
// Counters: first_frame_ms, frames, frame_p50_ms / frame_p99_ms / frame_max_ms, rss_mb.
// Run under Xvfb:
//   xvfb-run -a build/bench/files_disk_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <memory>

#include "app/app_container.h"
#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/conversations/current_chat.h"
#include "features/files/disk_state.h"
#include "features/files/views/disk_page.h"
#include "tests/support/standin_disk.h"
#include "tests/support/standin_service.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kDiskBenchItems = 5000;
constexpr int kDiskBenchMaxFrames = 60000;
constexpr char kDiskBenchGroup[] = "200001";

void BM_DiskFolderFirstFrameAndScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::DiskStandin disk(service, nullptr, service.baseUrl() + "cdn/file/");
  for (int i = 0; i < kDiskBenchItems; ++i) {
    if (i % 10 == 0) {
      disk.addFolder(kDiskBenchGroup, 0, "文件夹 " + std::to_string(i), "10002", "林晓雨");
    } else {
      disk.addFile(kDiskBenchGroup, 0, "资料 " + std::to_string(i) + ".pdf", 4096 + i,
                   "disk/" + std::to_string(i) + ".pdf", "10003", "王芳");
    }
  }
  benchsupport::useStandin(service.baseUrl());
  std::vector<double> frames;
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = kDiskBenchGroup;
    row->chatType = proto::CT_GROUP;
    container.get(conversations::currentChatProvider)->setState(row);
    auto list = container.get(files::diskFileListProvider, files::diskListKey(kDiskBenchGroup, 0));
    bool listed = false;
    auto sub = list->listen([&](const auto&) { listed = true; });

    Gtk::Window window;
    window.set_default_size(files::kDiskPageWidth, files::kDiskPageHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, files::kDiskPageWidth,
                                               files::kDiskPageHeight);
    auto* page = Gtk::make_managed<files::ChatDiskPage>(container, 0, nullptr);
    window.add(*page);
    window.show_all();
    while (!listed) g_main_context_iteration(nullptr, TRUE);
    const auto answered = std::chrono::steady_clock::now();
    benchsupport::frame(window, surface);
    state.counters["first_frame_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - answered)
            .count();
    auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(page->diskTab()->list().get_parent());
    auto adj = scrolled->get_vadjustment();
    frames.clear();
    while (adj->get_value() < adj->get_upper() - adj->get_page_size() - 1 &&
           static_cast<int>(frames.size()) < kDiskBenchMaxFrames) {
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        const double end = adj->get_upper() - adj->get_page_size();
        adj->set_value(std::min(end, adj->get_value() + step));
      }));
    }
    state.counters["items"] = static_cast<double>(list->state().size());
    benchsupport::reportFrames(state, frames, 0);
    sub = {};
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_DiskFolderFirstFrameAndScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
