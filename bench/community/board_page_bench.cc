// The board page of a board with 10,000 posts, 1280 x 800 (the tab's pane), against the
// stand-in: the first frame (from the first page's answer to its frame), then scrolling to
// the end of the posts, paged in 20 at a time as the list reaches its end, every frame moving
// the list by `step` pixels.
//
// Counters: first_frame_ms, frames, frame_p50_ms / frame_p99_ms / frame_max_ms, posts,
// row_widgets_live (post rows alive at the end), rss_growth_mb, rss_mb; cpu_mean_ms /
// cpu_p50_ms / cpu_p99_ms (each frame's thread CPU time: on a busy machine the wall times
// include waits for a core) and load_avg.
// Run under Xvfb:
//   xvfb-run -a build/bench/community_board_page_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>

#include "app/app_container.h"
#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/board_open.h"
#include "features/community/board_page_actions.h"
#include "features/community/board_posts.h"
#include "features/community/views/board_page_header.h"
#include "features/community/views/board_post_list_view.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_service.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kBoardBenchWidth = 954;  // the pane of a 1280-wide window
constexpr int kBoardBenchHeight = 800;
constexpr int kBoardBenchPosts = 10000;
constexpr std::size_t kBoardBenchMaxFrames = 60000;
constexpr std::int64_t kBoardBenchBoard = 4;

void BM_BoardPageFirstFrameAndScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::CommunityStandin community(service);
  // Every member the board answer must carry: the page opens only on a whole record.
  community.putBoard({{"id", kBoardBenchBoard},
                      {"name", "万帖试验场"},
                      {"avatar", ""},
                      {"createBy", "10004"},
                      {"memberNum", 9},
                      {"groupNum", 0},
                      {"lastActive", 1765000000},
                      {"needCoin", 0},
                      {"visibleRange", 0},
                      {"publishAuthority", 0}},
                     nullptr, nullptr);
  community.addGeneratedPosts(kBoardBenchBoard, kBoardBenchPosts);
  benchsupport::useStandin(service.baseUrl());
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    const double rssBefore = benchsupport::rssMb();
    Gtk::Window window;
    window.set_default_size(kBoardBenchWidth, kBoardBenchHeight);
    auto surface =
        Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kBoardBenchWidth, kBoardBenchHeight);
    auto actions = std::make_shared<community::BoardPageActions>(container, nullptr);
    auto* page = Gtk::make_managed<community::BoardPage>(container, actions);
    window.add(*page);
    window.show_all();
    benchsupport::frame(window, surface);
    auto posts = container.get(community::boardPostListProvider);
    community::openBoard(container, kBoardBenchBoard).detach();
    // The round trips are the stand-in's; the frame is counted from the first page on.
    // A board the client refuses to open must end the run, not hang it.
    const auto openBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (posts->state().posts.empty() && std::chrono::steady_clock::now() < openBy) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    if (posts->state().posts.empty()) {
      state.SkipWithError("the board's first page never came");
      return;
    }
    const auto answered = std::chrono::steady_clock::now();
    benchsupport::frame(window, surface);
    state.counters["first_frame_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - answered)
            .count();
    auto adj = page->postList().scroller().get_vadjustment();
    const auto done = [&] {
      return posts->state().posts.size() >= static_cast<std::size_t>(kBoardBenchPosts) &&
             !posts->state().hasMore &&
             adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    std::vector<double> cpu;
    const std::vector<double> frames = benchsupport::pagedScrollFrames(
        window, surface, adj, step, kBoardBenchMaxFrames,
        [&] { return posts->state().loading; }, done, &cpu);
    const int live = benchsupport::childrenWithClass(page->postList().list(), "board-post-row");
    state.counters["posts"] = static_cast<double>(posts->state().posts.size());
    state.counters["row_widgets_live"] = live;
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssBefore;
    benchsupport::reportFrames(state, frames, rssBefore);
    benchsupport::reportCpu(state, std::move(cpu));
    state.counters["load_avg"] = benchsupport::loadAverage();
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_BoardPageFirstFrameAndScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
