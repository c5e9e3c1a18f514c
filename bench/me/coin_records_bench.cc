// The coin history of a user with 5,000 records, paged in 20 at a time from the stand-in
// (the footer tapped at each end, as a user does) and scrolled to its end in the embedded
// records page, 600 x 500: every frame moves the list by `step` pixels.
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms (wall, every frame, those
// that take an arriving page too), rows, pages, row_widgets_live, rss_growth_mb (resident
// memory at the end minus with the first page on screen).
// Run under Xvfb:
//   xvfb-run -a build/bench/me_coin_records_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <ctime>

#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "features/me/views/coin_records_page.h"
#include "tests/support/standin_me.h"
#include "tests/support/standin_service.h"
#include "ui/controls/tab_bar.h"

namespace {

constexpr int kRecords = 5000;
constexpr int kWidth = 600;
constexpr int kHeight = 500;
constexpr int kMaxFrames = 60000;

std::vector<nlohmann::json> benchRecords() {
  static const char* const reasons[] = {
      "每日签到", "兑换商品：云雀帆布袋", "文章被打赏", "抽奖未中奖", "打赏文章", "邀请好友注册"};
  const std::int64_t now = std::time(nullptr);
  std::vector<nlohmann::json> out;
  out.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    const nlohmann::json amount =
        i % 3 == 0 ? nlohmann::json(-(i % 200)) : nlohmann::json(0.5 * (i % 41));
    out.push_back(standin::coinRecord(reasons[i % 6], now - i * 1800, amount));
  }
  return out;
}

void BM_CoinRecordsPagedAndScrolled(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  standin::StandinService service;
  standin::MeStandin me(service);
  me.setCoinRecords(benchRecords());
  benchsupport::useStandin(service.baseUrl());
  core::setAppLogSink([](std::string_view) {});
  std::vector<double> frames;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(kWidth, kHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
    auto* page = Gtk::make_managed<me::CoinRecordsPage>(me::kCoinRecordsEmbedded, 0);
    window.add(*page);
    window.show_all();
    auto* list = dynamic_cast<me::CoinChangeList*>(page->tabs().view(0));
    while (list->rowCount() < 20) benchsupport::frame(window, surface);
    benchsupport::frame(window, surface);
    const double rssShown = benchsupport::rssMb();
    auto adj = list->scroller().get_vadjustment();
    frames.clear();
    bool asked = false;
    const auto done = [&] {
      return list->rowCount() >= kRecords && list->footerText() == "暂无更多数据" &&
             adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    while (!done() && static_cast<int>(frames.size()) < kMaxFrames) {
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        const double end = adj->get_upper() - adj->get_page_size();
        if (adj->get_value() >= end - 1 && list->footerText() == "点击加载更多" && !asked) {
          const int before = list->rowCount();
          list->tapFooter();
          asked = before < kRecords;
        }
        if (asked && list->footerText() != "正在加载...") asked = false;
        adj->set_value(std::min(end, adj->get_value() + step));
      }));
    }
    state.counters["rows"] = list->rowCount();
    state.counters["pages"] =
        static_cast<double>(service.requestsTo(standin::kCoinRecordsPath).size());
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssShown;
    benchsupport::reportFrames(state, frames, rssShown);
  }
}
BENCHMARK(BM_CoinRecordsPagedAndScrolled)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
