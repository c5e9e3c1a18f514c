// The community search results and the group posts drawer with 10,000 posts each, against
// the stand-in: scrolling to the end, paged in 10 at a time as the list reaches its end,
// every frame moving the list by `step` pixels; and the cost of highlighting one result
// row (its board name, title and content).
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms, posts, rss_mb.
// Run under Xvfb:
//   xvfb-run -a build/bench/community_find_lists_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>

#include "app/app_container.h"
#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "features/community/community_search.h"
#include "features/community/group_posts.h"
#include "features/community/views/community_search_page.h"
#include "features/community/views/group_posts_page.h"
#include "tests/support/standin_community_find.h"
#include "tests/support/standin_service.h"
#include "ui/theme/palette.h"

namespace {

// Both benchmarks draw onto a surface of this size. Only the search window takes its width from
// here, as the drawer's window uses kGroupPostsDrawerWidth.
constexpr int kFindBenchWidth = 954;
constexpr int kFindBenchHeight = 800;
constexpr int kFindBenchPosts = 10000;
// Ends a run whose finish condition never comes true. At 60 pixels a frame it allows 3,600,000
// pixels of travel, or 360 for each of the 10,000 posts.
constexpr int kFindBenchMaxFrames = 60000;
constexpr char kFindBenchGroup[] = "200001";

// Scrolls `scroller` to the end of `total` rows, letting pages arrive between frames.
void scrollThrough(benchmark::State& state, Gtk::Window& window, Gtk::ScrolledWindow& scroller,
                   double step, const std::function<std::size_t()>& rows,
                   const std::function<bool()>& loading, const std::function<bool()>& hasMore) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kFindBenchWidth, kFindBenchHeight);
  auto adj = scroller.get_vadjustment();
  // Taken once the first posts are in, so the baseline already includes the window, the page and
  // those rows.
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> frames;
  // Reaching the bottom is not enough, because the bottom moves down when another page is
  // appended. All rows must be in, the pager must have no more, and the position must be within
  // one pixel of the end: with an upper of 5000 and a page size of 800, 4199 is enough.
  const auto done = [&] {
    return rows() >= static_cast<std::size_t>(kFindBenchPosts) && !hasMore() &&
           adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
  };
  while (!done() && static_cast<int>(frames.size()) < kFindBenchMaxFrames) {
    frames.push_back(benchsupport::timedFrame(window, surface, [&] {
      // Worked out anew for every frame because the upper bound grows with the list. The step is
      // clamped to it: from 4170 with an end of 4200, a step of 60 lands on 4200. While the next
      // page is still on its way the position stays there, and those frames are recorded too.
      const double end = adj->get_upper() - adj->get_page_size();
      adj->set_value(std::min(end, adj->get_value() + step));
    }));
    // Runs outside timedFrame, so time spent here is not part of any recorded frame.
    if (loading()) benchsupport::pump();
  }
  // A value below 10,000 shows that the frame limit ended the run before the list was complete.
  state.counters["posts"] = static_cast<double>(rows());
  benchsupport::reportFrames(state, frames, rssBefore);
}

void BM_SearchResultsScroll(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  // Declared after the service it is built on, so it is destroyed first.
  standin::CommunityFindStandin find(service);
  std::vector<nlohmann::json> posts;
  for (int n = 0; n < kFindBenchPosts; ++n) {
    // Ids start at 1 and times fall by 60 seconds a post, 1765000000 then 1764999940, which puts
    // the newest first. Comment counts cycle from 0 to 12.
    posts.push_back({{"id", n + 1},
                     {"title", "桌面客户端的使用记录第 " + std::to_string(n + 1) + " 篇"},
                     {"content", "关于桌面通知、快捷键与托盘图标的一些体会。"},
                     {"contentType", 1},
                     {"senderNickname", "周子航"},
                     {"createTime", 1765000000 - n * 60},
                     {"commentNum", n % 13},
                     {"ba", {{"id", 1}, {"name", "桌面客户端"}, {"avatar", ""}}}});
  }
  find.addSearchPosts(posts);
  benchsupport::useStandin(service.baseUrl());
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    Gtk::Window window;
    window.set_default_size(kFindBenchWidth, kFindBenchHeight);
    auto* page = Gtk::make_managed<community::CommunitySearchPage>(container, nullptr);
    window.add(*page);
    window.show_all();
    // Every generated title begins with this keyword, and every content has it after two
    // characters.
    page->input().set_text("桌面");
    // The results arrive through the main loop, so the blocking iterations below run until the
    // first posts are there.
    page->submitCommunitySearch();
    while (page->search().posts().empty()) g_main_context_iteration(nullptr, TRUE);
    auto& search = page->search();
    scrollThrough(
        state, window, page->scroller(), static_cast<double>(state.range(0)),
        [&] { return search.posts().size(); }, [&] { return search.pager().loading(); },
        [&] { return search.pager().hasMore(); });
    // Takes the page out while the container it was built on still exists; the reset must come
    // second.
    window.remove();
    app::resetAppContainer();
  }
}
// One iteration is a whole pass through the list, so the reported time covers the full scroll and
// the counters hold the figures per frame.
BENCHMARK(BM_SearchResultsScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GroupPostsScroll(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::CommunityFindStandin find(service);
  find.addGeneratedGroupPosts(kFindBenchGroup, kFindBenchPosts);
  benchsupport::useStandin(service.baseUrl());
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    Gtk::Window window;
    window.set_default_size(community::kGroupPostsDrawerWidth, kFindBenchHeight);
    auto* page = Gtk::make_managed<community::GroupPostsPage>(container, kFindBenchGroup);
    window.add(*page);
    window.show_all();
    while (page->posts().posts().empty()) g_main_context_iteration(nullptr, TRUE);
    auto& posts = page->posts();
    scrollThrough(
        state, window, page->scroller(), static_cast<double>(state.range(0)),
        [&] { return posts.posts().size(); }, [&] { return posts.pager().loading(); },
        [&] { return posts.pager().hasMore(); });
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_GroupPostsScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

// The three highlighted texts of one result row.
void BM_HighlightRow(benchmark::State& state) {
  const std::string board = "桌面客户端";
  const std::string title = "桌面客户端的使用记录：Desktop 通知、快捷键与托盘图标";
  // Here the match starts at byte 6, not character 2, since each Chinese character takes three
  // bytes in UTF-8 and Pango attributes use byte indices.
  const std::string content = "关于桌面通知、快捷键与托盘图标的一些体会，desktop 版本 2.3 以后的变化。";
  // Both styles are built before the loop, which keeps the palette lookups out of the measured
  // time.
  const community::SpanStyle normal{12, Pango::WEIGHT_NORMAL, ui::palette().textSecondary};
  const community::SpanStyle highlight{12, Pango::WEIGHT_SEMIBOLD, ui::palette().accent};
  for (auto _ : state) {
    for (const std::string* text : {&board, &title, &content}) {
      Pango::AttrList list = community::buildHighlightedSpan(*text, "桌面", normal, highlight);
      // Keeps the compiler from dropping the unused list. Its release at the end of each pass is
      // timed as well.
      benchmark::DoNotOptimize(list.gobj());
    }
  }
}
BENCHMARK(BM_HighlightRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
