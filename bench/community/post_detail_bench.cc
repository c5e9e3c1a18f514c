// The post page for a post with a 100 KB Markdown body and 1,000 comments, 1280 x 800,
// against the stand-in: the first frame (wall time from building the page to the first
// frame after the post's answer has been laid out), then scrolling to the end of the
// comments (paged in 10 at a time as the list reaches its end) with every frame moving the
// list by `step` pixels.
//
// Counters: first_frame_ms, frames, frame_p50_ms / frame_p99_ms / frame_max_ms, comments,
// row_widgets_live (comment rows alive at the end), rss_mb.
// Run under Xvfb:
//   xvfb-run -a build/bench/community_post_detail_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>

#include "app/app_container.h"
#include "app/nav/nav_state.h"
#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/views/comment_row.h"
#include "features/community/views/post_detail_page.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_service.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kDetailBenchWidth = 1280;
constexpr int kDetailBenchHeight = 800;
constexpr int kDetailBenchComments = 1000;
constexpr std::size_t kDetailBenchBodyBytes = 100 * 1024;
constexpr int kDetailBenchMaxFrames = 60000;
constexpr std::int64_t kDetailBenchBoard = 1;
constexpr std::int64_t kDetailBenchPost = 7;

std::string benchMarkdown() {
  std::string out;
  for (int n = 1; out.size() < kDetailBenchBodyBytes; ++n) {
    out += "## 第 " + std::to_string(n) + " 节\n\n";
    out += "这一段写的是桌面客户端的使用心得，包括 **快捷键**、`代码` 和 [链接](https://example.com/"
           + std::to_string(n) + ")。\n\n- 列表一\n- 列表二\n\n";
  }
  return out;
}

void BM_PostDetailFirstFrameAndScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::CommunityStandin community(service);
  community.putBoard({{"id", kDetailBenchBoard}, {"name", "桌面客户端"}, {"createBy", "10002"}},
                     nullptr, nullptr);
  community.addPosts(kDetailBenchBoard,
                     {{{"id", kDetailBenchPost},
                       {"baId", kDetailBenchBoard},
                       {"title", "一篇很长的 Markdown 帖子"},
                       {"content", benchMarkdown()},
                       {"contentType", 2},
                       {"senderId", "10002"},
                       {"senderNickname", "林晓雨"}}});
  community.addGeneratedComments(kDetailBenchPost, kDetailBenchComments);
  benchsupport::useStandin(service.baseUrl());
  std::vector<double> frames;
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    container.get(app::homeCoverArgsProvider)->set(nlohmann::json{{"postId", kDetailBenchPost}});
    Gtk::Window window;
    window.set_default_size(kDetailBenchWidth, kDetailBenchHeight);
    auto surface =
        Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kDetailBenchWidth, kDetailBenchHeight);
    const auto start = std::chrono::steady_clock::now();
    auto* page = Gtk::make_managed<community::PostDetailPage>(container);
    window.add(*page);
    window.show_all();
    // The request's round trip is the stand-in's; the frame is counted from the answer on.
    while (page->state().post.id() == 0) g_main_context_iteration(nullptr, TRUE);
    const auto answered = std::chrono::steady_clock::now();
    benchsupport::frame(window, surface);
    const double firstFrame =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - answered)
            .count();
    state.counters["first_frame_ms"] = firstFrame;
    state.counters["first_frame_with_request_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto adj = page->scroller().get_vadjustment();
    frames.clear();
    const auto done = [&] {
      return page->state().comments.size() >= static_cast<std::size_t>(kDetailBenchComments) &&
             !page->state().pager.hasMore() &&
             adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1;
    };
    while (!done() && static_cast<int>(frames.size()) < kDetailBenchMaxFrames) {
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        const double end = adj->get_upper() - adj->get_page_size();
        adj->set_value(std::min(end, adj->get_value() + step));
      }));
    }
    int live = 0;
    for (Gtk::Widget* child : page->list().get_children()) {
      if (dynamic_cast<community::CommentRow*>(child)) ++live;
    }
    state.counters["comments"] = static_cast<double>(page->state().comments.size());
    state.counters["row_widgets_live"] = live;
    benchsupport::reportFrames(state, frames, 0);
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_PostDetailFirstFrameAndScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
