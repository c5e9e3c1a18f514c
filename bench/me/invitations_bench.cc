// The full invitation list of a user with 10,000 invitees, paged in 20 at a time from the
// stand-in (the next page asked whenever the end is reached, as the list does by itself)
// and scrolled to its end, 600 x 500: every frame moves the list by `step` pixels.
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms, rows, pages,
// rss_growth_mb (resident memory at the end minus with the first page on screen).
// Run under Xvfb:
//   xvfb-run -a build/bench/me_invitations_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "features/me/views/all_invitations_page.h"
#include "tests/support/standin_me.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kInvitees = 10000;
constexpr int kInviteBenchWidth = 600;
constexpr int kInviteBenchHeight = 500;
constexpr int kInviteMaxFrames = 60000;

std::vector<nlohmann::json> benchInvitees() {
  std::vector<nlohmann::json> out;
  out.reserve(kInvitees);
  for (int i = 0; i < kInvitees; ++i) {
    out.push_back(standin::invitedUser("受邀用户" + std::to_string(i), "", i % 4 == 0 ? 1 : 0));
  }
  return out;
}

void BM_AllInvitationsPagedAndScrolled(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  standin::StandinService service;
  standin::MeStandin me(service);
  me.setInvitees(benchInvitees());
  benchsupport::useStandin(service.baseUrl());
  core::setAppLogSink([](std::string_view) {});
  std::vector<double> frames;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(kInviteBenchWidth, kInviteBenchHeight);
    auto surface =
        Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kInviteBenchWidth, kInviteBenchHeight);
    auto* page = Gtk::make_managed<me::AllInvitationsPage>(std::weak_ptr<ui::DialogRoute>());
    window.add(*page);
    window.show_all();
    while (page->rowCount() < 20) benchsupport::frame(window, surface);
    benchsupport::frame(window, surface);
    const double rssShown = benchsupport::rssMb();
    auto adj = page->scroller().get_vadjustment();
    frames.clear();
    const auto done = [&] {
      return page->rowCount() >= kInvitees && page->footerText() == "暂无更多数据" &&
             adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    while (!done() && static_cast<int>(frames.size()) < kInviteMaxFrames) {
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        const double end = adj->get_upper() - adj->get_page_size();
        if (adj->get_value() >= end - 1 && page->rowCount() < kInvitees) {
          page->loadPage(true).detach();  // a load already under way starts nothing
        }
        adj->set_value(std::min(end, adj->get_value() + step));
      }));
    }
    state.counters["rows"] = page->rowCount();
    state.counters["pages"] =
        static_cast<double>(service.requestsTo(standin::kInviteListPath).size());
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssShown;
    benchsupport::reportFrames(state, frames, rssShown);
  }
}
BENCHMARK(BM_AllInvitationsPagedAndScrolled)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
