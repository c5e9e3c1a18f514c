// The board members dialog of a board with 10,000 followers, in a 1280 x 800 window,
// against the stand-in: scrolling from the top to the end (the followers paged in 20 at a
// time as the list reaches its end), then back through all 10,000 loaded ones, every frame
// moving the list by `step` pixels.
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms (the pass over the loaded
// followers), members, row_widgets_live, rss_mb.
// Run under Xvfb:
//   xvfb-run -a build/bench/community_members_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include "app/app_container.h"
#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "features/community/board_members_state.h"
#include "features/community/views/board_members_page.h"
#include "tests/support/standin_board_admin.h"
#include "tests/support/standin_service.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kMembersBenchWidth = 1280;
constexpr int kMembersBenchHeight = 800;
constexpr int kMembersBenchCount = 10000;
constexpr int kMembersBenchMaxFrames = 200000;
constexpr std::int64_t kMembersBenchBoard = 4;

void BM_BoardMembersScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::BoardAdminStandin admin(service);
  admin.addGeneratedFollowers(kMembersBenchBoard, kMembersBenchCount);
  benchsupport::useStandin(service.baseUrl());
  std::vector<double> frames;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(kMembersBenchWidth, kMembersBenchHeight);
    auto* host = Gtk::make_managed<Gtk::Box>();
    window.add(*host);
    window.show_all();
    auto surface =
        Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kMembersBenchWidth, kMembersBenchHeight);
    benchsupport::frame(window, surface);
    auto route =
        community::pushBoardMembers(*host, nlohmann::json{{"id", kMembersBenchBoard},
                                                          {"createBy", "10004"},
                                                          {"name", "万帖试验场"},
                                                          {"memberNum", kMembersBenchCount}});
    benchsupport::frame(window, surface);
    auto* page = dynamic_cast<community::BoardMembersPage*>(route->content());
    if (!page) {
      state.SkipWithError("no members page");
      break;
    }
    auto adj = page->scroller().get_vadjustment();
    const auto atEnd = [&] {
      return adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    // Down to the end, loading every page.
    int guard = 0;
    while ((page->state().hasMore() || page->state().loading() || !atEnd()) &&
           ++guard < kMembersBenchMaxFrames) {
      benchsupport::timedFrame(window, surface, [&] {
        adj->set_value(std::min(adj->get_upper() - adj->get_page_size(), adj->get_value() + step));
      });
    }
    // Back up through the 10,000 loaded followers: the figure.
    frames.clear();
    while (adj->get_value() > 0 && static_cast<int>(frames.size()) < kMembersBenchMaxFrames) {
      frames.push_back(benchsupport::timedFrame(
          window, surface, [&] { adj->set_value(std::max(0.0, adj->get_value() - step)); }));
    }
    state.counters["members"] = static_cast<double>(page->state().members().size());
    state.counters["row_widgets_live"] = static_cast<double>(page->list().get_children().size());
    benchsupport::reportFrames(state, frames, 0);
    route->pop();
    benchsupport::frame(window, surface);
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_BoardMembersScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
