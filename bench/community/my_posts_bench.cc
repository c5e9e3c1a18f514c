// The pane of the user's own posts with 10,000 posts (plain, Markdown, rich text, drafts and
// rejected ones), 954 x 800, against the stand-in: scrolling to the end of the posts, paged in
// 10 at a time as the list reaches its end, every frame moving the list by `step` pixels.
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms, posts, row_widgets_live (post
// rows alive at the end), rss_growth_mb, rss_mb. Target: frame_p99_ms under 8 with row widgets
// for the visible rows only. Run under Xvfb:
//   xvfb-run -a build/bench/community_my_posts_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include "app/app_container.h"
#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/my_post_list.h"
#include "features/community/views/my_post_list_page.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_my_lists.h"
#include "tests/support/standin_service.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kMyPostsBenchWidth = 954;
constexpr int kMyPostsBenchHeight = 800;
constexpr int kMyPostsBenchPosts = 10000;
constexpr std::size_t kMyPostsBenchMaxFrames = 80000;
constexpr char kMyPostsBenchUser[] = "10001";

void BM_MyPostsScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::CommunityStandin community(service);
  community.setViewerOf([](const standin::RecordedRequest&) { return std::string(kMyPostsBenchUser); });
  standin::MyListsStandin lists(service, community);
  lists.addGeneratedMyPosts(kMyPostsBenchUser, kMyPostsBenchPosts);
  benchsupport::useStandin(service.baseUrl());
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    const double rssBefore = benchsupport::rssMb();
    Gtk::Window window;
    window.set_default_size(kMyPostsBenchWidth, kMyPostsBenchHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kMyPostsBenchWidth,
                                               kMyPostsBenchHeight);
    auto* page = Gtk::make_managed<community::MyPostListPage>(container, community::kMyPostsKind);
    window.add(*page);
    window.show_all();
    const community::MyPostList& posts = page->posts();
    while (posts.rows().empty()) g_main_context_iteration(nullptr, TRUE);
    benchsupport::frame(window, surface);
    auto adj = page->scroller().get_vadjustment();
    const auto done = [&] {
      return posts.rows().size() >= static_cast<std::size_t>(kMyPostsBenchPosts) &&
             !posts.pager().hasMore() &&
             adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    const std::vector<double> frames = benchsupport::pagedScrollFrames(
        window, surface, adj, step, kMyPostsBenchMaxFrames,
        [&] { return posts.pager().loading(); }, done);
    const int live = benchsupport::childrenWithClass(page->list(), "my-post-row");
    state.counters["posts"] = static_cast<double>(posts.rows().size());
    state.counters["row_widgets_live"] = live;
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssBefore;
    benchsupport::reportFrames(state, frames, rssBefore);
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_MyPostsScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
