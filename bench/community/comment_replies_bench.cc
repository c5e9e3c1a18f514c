// The replies sheet of a comment with 2,000 replies, in a 1280 x 800 window, against the
// stand-in: scrolling from the top to the end (the replies paged in 10 at a time as the list
// reaches its end), then back through all 2,000 loaded ones, every frame moving the list by
// `step` pixels.
//
// Counters: frames, frame_p50_ms / frame_p99_ms / frame_max_ms and cpu_mean_ms / cpu_p50_ms /
// cpu_p99_ms (the pass over the loaded replies; CPU time leaves out waiting for a core on a
// shared machine), load_avg, replies, row_widgets_live, rss_mb; the way down with the pages
// arriving: load_s, load_frames, load_frame_p99_ms, load_cpu_p99_ms.
// Run under Xvfb:
//   xvfb-run -a build/bench/community_replies_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/app_container.h"
#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "features/community/views/comment_replies_page.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_service.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kRepliesBenchWidth = 1280;
constexpr int kRepliesBenchHeight = 800;
constexpr int kRepliesBenchCount = 2000;
constexpr int kRepliesBenchMaxFrames = 60000;
// Frames in a row without the list moving or a page on its way: it stopped short of its end.
constexpr int kRepliesBenchStallFrames = 200;
constexpr std::int64_t kRepliesBenchBoard = 1;
constexpr std::int64_t kRepliesBenchPost = 7;
constexpr std::int64_t kRepliesBenchComment = 70;

double repliesBenchQuantile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

void BM_RepliesSheetScroll(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  standin::CommunityStandin community(service);
  community.putBoard({{"id", kRepliesBenchBoard}, {"name", "桌面客户端"}, {"createBy", "10002"}},
                     nullptr, nullptr);
  community.addPosts(kRepliesBenchBoard, {{{"id", kRepliesBenchPost},
                                           {"baId", kRepliesBenchBoard},
                                           {"title", "回复很多的帖子"},
                                           {"content", "正文"},
                                           {"contentType", 1},
                                           {"senderId", "10002"}}});
  const nlohmann::json comment = {{"id", kRepliesBenchComment}, {"postId", kRepliesBenchPost},
                                  {"senderId", "10003"},         {"senderNickname", "陈一鸣"},
                                  {"content", "两千条回复的评论"}, {"repliesNum", 0},
                                  {"replies", nlohmann::json::array()}};
  community.putComments(kRepliesBenchPost, nlohmann::json::array({comment}));
  community.addGeneratedReplies(kRepliesBenchComment, kRepliesBenchCount);
  benchsupport::useStandin(service.baseUrl());
  std::vector<double> frames;
  for (auto _ : state) {
    core::Container& container = app::appContainer();
    Gtk::Window window;
    window.set_default_size(kRepliesBenchWidth, kRepliesBenchHeight);
    auto* host = Gtk::make_managed<Gtk::Box>();
    window.add(*host);
    window.show_all();
    auto surface =
        Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kRepliesBenchWidth, kRepliesBenchHeight);
    benchsupport::frame(window, surface);
    auto route = community::openCommentRepliesSheet(
        container, *host, community::CommunityComment(comment), kRepliesBenchPost);
    benchsupport::frame(window, surface);
    Gtk::Widget* content = route->content();
    community::CommentRepliesPage* page = nullptr;
    std::vector<Gtk::Widget*> todo{content};
    while (!todo.empty() && !page) {
      Gtk::Widget* w = todo.back();
      todo.pop_back();
      page = dynamic_cast<community::CommentRepliesPage*>(w);
      if (auto* c = dynamic_cast<Gtk::Container*>(w))
        for (Gtk::Widget* child : c->get_children()) todo.push_back(child);
    }
    if (!page) {
      state.SkipWithError("no replies page");
      break;
    }
    auto adj = page->scroller().get_vadjustment();
    const auto atEnd = [&] { return adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1; };
    // Down to the end, loading every page.
    int guard = 0;
    int still = 0;
    std::vector<double> loadFrames;
    std::vector<double> loadCpu;
    const auto loadStart = std::chrono::steady_clock::now();
    while ((page->state().hasMore() || page->state().pager.loading() || !atEnd()) &&
           ++guard < kRepliesBenchMaxFrames && still < kRepliesBenchStallFrames) {
      const double before = adj->get_value();
      const double cpuStart = benchsupport::threadCpuMs();
      loadFrames.push_back(benchsupport::timedFrame(window, surface, [&] {
        adj->set_value(std::min(adj->get_upper() - adj->get_page_size(), adj->get_value() + step));
      }));
      loadCpu.push_back(benchsupport::threadCpuMs() - cpuStart);
      const bool moved = adj->get_value() != before || page->state().pager.loading();
      still = moved ? 0 : still + 1;
    }
    state.counters["load_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    state.counters["load_frames"] = static_cast<double>(loadFrames.size());
    state.counters["load_frame_p99_ms"] = repliesBenchQuantile(std::move(loadFrames), 0.99);
    state.counters["load_cpu_p99_ms"] = repliesBenchQuantile(std::move(loadCpu), 0.99);
    if (still >= kRepliesBenchStallFrames) {
      state.SkipWithError("the list stopped short of its end");
      break;
    }
    // Back up through the 2,000 loaded replies: the figure.
    frames.clear();
    std::vector<double> cpu;
    while (adj->get_value() > 0 && static_cast<int>(frames.size()) < kRepliesBenchMaxFrames) {
      const double cpuStart = benchsupport::threadCpuMs();
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        adj->set_value(std::max(0.0, adj->get_value() - step));
      }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
    }
    int live = 0;
    for (Gtk::Widget* child : page->list().get_children()) {
      if (dynamic_cast<community::ReplyRow*>(child)) ++live;
    }
    state.counters["replies"] = static_cast<double>(page->state().replies.size());
    state.counters["row_widgets_live"] = live;
    benchsupport::reportFrames(state, frames, 0);
    benchsupport::reportCpu(state, std::move(cpu));
    state.counters["load_avg"] = benchsupport::loadAverage();
    route->pop();
    benchsupport::frame(window, surface);
    window.remove();
    app::resetAppContainer();
  }
}
BENCHMARK(BM_RepliesSheetScroll)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
