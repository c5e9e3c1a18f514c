// The chat-history dialog over 3,000 mixed hits (text, pictures, files, forms, Markdown,
// videos, voices, HTML, posts and stickers) in 100 pages of 30, in a 1000 x 800 window. The
// answers are canned (no request); the pictures come from a stand-in on its own thread and
// are decoded off the UI loop.
//
//   BM_AppendHistoryPage  one load-more's UI-loop part: the answer parsed, its hits appended
//                         to the list, one frame
//   BM_ScrollHistory      the 3,000 hits scrolled from the top in steps of `step` pixels
//
// Counters: frame_p50_ms/frame_p99_ms/frame_max_ms over the timed frames, rss_mb. Run under
// Xvfb: xvfb-run -a build/bench/chat_history_bench
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "bench/support/standin_thread.h"
#include "core/state/container.h"
#include "features/contacts/pages/chat_history_page.h"
#include "tests/support/cairo_png.h"
#include "tests/support/standin_chat_search.h"
#include "tests/support/standin_service.h"
#include "ui/dialogs/dialog_host.h"

namespace {

// Drives a real chat-history page in a window and times its frames, with the search answers built
// in advance. BenchHistory opens the page, installs a request that hands out the strings of
// benchAnswers in order, and submits the first search, so a benchmark body starts with one page
// loaded. From there onListEnd asks for the next page, and the main context has to be iterated
// until loadingMore clears. BM_AppendHistoryPage times those loads; BM_ScrollHistory finishes them
// before its timing starts.
constexpr int kBenchPages = 100;
constexpr int kBenchPageSize = 30;
constexpr int kBenchWidth = 1000;
constexpr int kBenchHeight = 800;
constexpr int kScrollFrames = 800;

std::string benchPng() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 480);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.3, 0.55, 0.85);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Encoded before the surface is freed, because its pixels are read here; the returned string
  // does not depend on it.
  std::string png = standin::pngOfSurface(surface);
  cairo_surface_destroy(surface);
  return png;
}

// Types 3, 4 and the default give bare text, the others serialized JSON. The modulo sets how often
// an asset name comes back: pictures share 40 names and videos 5, while audio names differ for
// each n. With n = 85 a picture is p/5.png and a video v/0.mp4.
std::string benchContent(int n, int type) {
  using nlohmann::json;
  switch (type) {
    case 2:
    case 7:
      return json{{"imageName", "p/" + std::to_string(n % 40) + ".png"}}.dump();
    case 4:
      return "季度总结" + std::to_string(n) + ".pdf";
    case 5:
      return json{{"formJson",
                   {{"a", {{"type", "input"}, {"label", "姓名"}, {"value", "张三"}}},
                    {"b", {{"type", "switch"}, {"label", "用餐"}, {"value", n % 2 == 0}}}}}}
          .dump();
    case 3:
      return "## 要点 " + std::to_string(n) + "\n\n- 完成接口联调\n- 修复 **3** 个问题";
    case 10:
      return json{{"videoUrl", "v/" + std::to_string(n % 5) + ".mp4"}, {"videoDuration", 8 + n % 50}}
          .dump();
    case 11:
      return json{{"audioUrl", "a/" + std::to_string(n) + ".m4a"}, {"audioDuration", 2 + n % 40}}
          .dump();
    case 8:
      return json{{"text", "<h3>公告 " + std::to_string(n) + "</h3><p>本周六进行<b>例行维护</b>。</p>"}}
          .dump();
    case 6:
      return json{{"postId", std::to_string(5000 + n)},
                  {"postTitle", "读书笔记"},
                  {"postContent", "最近读完了一本书，记录几点感想……"},
                  {"postContentType", "1"}}
          .dump();
    default:
      return "第 " + std::to_string(n) + " 条消息：下午三点在三楼会议室，别忘了带电脑。";
  }
}

// Page p of the answers (newest first).
std::vector<std::string> benchAnswers() {
  // 13 entries against 30 hits a page, so the mix shifts between pages. The first hit has n =
  // 3000, and 3000 % 13 = 10 picks type 8.
  const int types[] = {1, 2, 1, 4, 5, 1, 3, 10, 1, 11, 8, 6, 7};
  std::vector<std::string> pages;
  int n = kBenchPages * kBenchPageSize;
  for (int p = 0; p < kBenchPages; ++p) {
    nlohmann::json list = nlohmann::json::array();
    // n carries on across pages, so ids do not repeat: page 0 holds m3000 down to m2971, and page
    // 1 starts at m2970.
    for (int i = 0; i < kBenchPageSize; ++i, --n) {
      const int type = types[n % std::size(types)];
      list.push_back(standin::chatSearchHit("m" + std::to_string(n), n, type, benchContent(n, type),
                                            n * 1000LL, "成员" + std::to_string(n % 17)));
    }
    pages.push_back(nlohmann::json{{"code", 1}, {"data", {{"list", list}}}}.dump());
  }
  return pages;
}

// Taking the text by value keeps it in the coroutine frame, valid however late the task runs.
core::Task<std::string> cannedHistoryAnswer(std::string text) { co_return text; }

// Members are destroyed in reverse order, so cdn, declared first, outlives the window and the
// container. The request handler captures this, so an instance must stay at one address.
struct BenchHistory {
  benchsupport::StandinThread cdn{[](standin::StandinService& service) {
    const std::string png = benchPng();
    service.onPrefix("GET", "cdn/", [png](const standin::RecordedRequest&) {
      return standin::Reply{.contentType = "image/png", .body = png};
    });
  }};
  core::Container container;
  Gtk::Window window;
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kBenchWidth, kBenchHeight);
  std::vector<std::string> answers = benchAnswers();
  // Index of the next answer to hand out; the constructor's search takes answers[0].
  std::size_t next = 0;
  std::shared_ptr<ui::DialogRoute> route;
  contacts::ChatHistoryPage* page = nullptr;

  BenchHistory() {
    benchsupport::useStandin(cdn.service().baseUrl());
    core::Settings s = core::settings();
    s.videoCdnBase = cdn.service().baseUrl() + "cdn/video/";
    s.audioCdnBase = cdn.service().baseUrl() + "cdn/audio/";
    core::setSettings(s);
    core::resetCdnBases();
    window.set_default_size(kBenchWidth, kBenchHeight);
    auto* box = Gtk::make_managed<Gtk::Box>();
    window.add(*box);
    window.show_all();
    benchsupport::frame(window, surface);
    conversations::ConversationItem chat;
    chat.chatId = "200001";
    chat.chatType = proto::CT_GROUP;
    chat.conversationName = "产品讨论组";
    route = contacts::showChatHistoryPage(container, *box, chat);
    benchsupport::pump();
    page = dynamic_cast<contacts::ChatHistoryPage*>(route->content());
    // Installed before submitSearch, so the first search already gets a canned answer. The
    // arguments are ignored: answers follow call order, not the page asked for.
    page->search().setRequest([this](nlohmann::ordered_json, core::CancelToken) {
      // Past the last page: an empty list ends the paging.
      return cannedHistoryAnswer(next < answers.size() ? answers[next++]
                                                       : std::string(R"({"code":1,"data":{"list":[]}})"));
    });
    page->submitSearch();
    settle();
  }
  ~BenchHistory() {
    route->pop();
    benchsupport::pump();
    window.remove();
    benchsupport::pump();
  }
  // Blocks in the main context until neither a search nor a load-more is running, then draws the
  // result. Call it after starting the request, or it only draws.
  void settle() {
    while (page->search().searching() || page->search().loadingMore()) {
      g_main_context_iteration(nullptr, TRUE);
    }
    benchsupport::frame(window, surface);
  }
};

void BM_AppendHistoryPage(benchmark::State& state) {
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> frames;
  BenchHistory bench;
  for (auto _ : state) {
    if (!bench.page->search().hasMore()) break;
    frames.push_back(benchsupport::timedFrame(bench.window, bench.surface, [&] {
      // Waiting inside the timed callback makes handling the answer count toward this frame.
      bench.page->onListEnd();
      while (bench.page->search().loadingMore()) g_main_context_iteration(nullptr, TRUE);
    }));
  }
  state.counters["hits"] = static_cast<double>(bench.page->search().results()->size());
  benchsupport::reportFrames(state, frames, rssBefore);
}
// The constructor has used 1 of the 100 pages, which leaves 99 load-mores.
BENCHMARK(BM_AppendHistoryPage)->Unit(benchmark::kMillisecond)->Iterations(kBenchPages - 1);

void BM_ScrollHistory(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  const double rssBefore = benchsupport::rssMb();
  std::vector<double> frames;
  BenchHistory bench;
  // Paging ends before the state loop, so the scroll frames include no loading of hits.
  while (bench.page->search().hasMore()) {
    bench.page->onListEnd();
    bench.settle();
  }
  auto adj = bench.page->scroller().get_vadjustment();
  for (auto _ : state) {
    frames = benchsupport::scrollFrames(bench.window, bench.surface, adj, step, kScrollFrames);
  }
  state.counters["hits"] = static_cast<double>(bench.page->search().results()->size());
  benchsupport::reportFrames(state, frames, rssBefore);
}
// One iteration is a whole pass of up to 800 frames: at most 32,000 pixels at step 40 and 192,000
// at step 240.
BENCHMARK(BM_ScrollHistory)->Arg(40)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
