// A board of 10,000 posts paged 20 at a time into the board post list, as scrolling to the
// end does: the UI loop's thread CPU time from asking one page to its posts being
// published (the answer's arrival, decoding and the append), and whether an append copied
// any post already shown. The stand-in runs in the same loop; its pages are made before
// the run, so what it adds per page is the server side of the exchange. A second run
// measures the client's own part alone: decoding a page and appending it. appLog is
// silenced.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/board_posts.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kBoardPosts = 10000;
constexpr std::int64_t kBenchBoard = 4;

nlohmann::json benchPost(int n) {
  return {{"id", n},
          {"baId", kBenchBoard},
          {"title", "长列表滚动记录 #" + std::to_string(n)},
          {"content", "## 第 " + std::to_string(n) + " 篇\n\n- Markdown 列表\n- **加粗**"},
          {"contentType", 1 + n % 4},
          {"senderId", "10004"},
          {"senderNickname", "周子航"},
          {"senderAvatar", "https://cdn.test/a.png"},
          {"isVip", 0},
          {"createTime", 1765000000 - n},
          {"createTimeText", "3天前"},
          {"likeNum", n % 50},
          {"isLiked", 0},
          {"collectNum", n % 9},
          {"isCollected", 0},
          {"amountNum", 0},
          {"isReward", 0},
          {"isSticky", 0},
          {"commentNum", 3},
          {"group", nullptr}};
}

void BM_BoardPagesTo10000(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  standin::StandinService service;
  const int pageSize = community::kBoardPostPageSize;
  std::vector<std::string> pages;
  for (int first = 1; first <= kBoardPosts; first += pageSize) {
    nlohmann::json posts = nlohmann::json::array();
    for (int n = first; n < first + pageSize; ++n) posts.push_back(benchPost(n));
    pages.push_back(standin::jsonEnvelope({{"posts", posts}}));
  }
  // One more, empty: the end of the board.
  pages.push_back(standin::jsonEnvelope({{"posts", nlohmann::json::array()}}));
  service.on("POST", "v1/community/posts/post-list", [&pages](const standin::RecordedRequest& r) {
    const int page = nlohmann::json::parse(r.body).value("page", 1);
    return standin::Reply{.body = pages.at(static_cast<std::size_t>(page - 1))};
  });
  core::Settings settings = core::settings();
  settings.chatApiBase = service.baseUrl();
  core::setSettings(settings);
  core::ApiClient::instance().reloadBases();
  core::saveSessionToken("bench-token");

  std::vector<double> cpu;
  int copied = 0;
  for (auto _ : state) {
    core::Container container;
    container.get(community::currentBoardProvider)
        ->setCurrentBoard(community::initBoardInfo(kBenchBoard));
    auto list = container.get(community::boardPostListProvider);
    GMainContext* loop = g_main_context_default();
    std::size_t shown = 0;
    bool first = true;
    while (list->state().hasMore) {
      // The first and the last post shown: an append that copied them would hold them
      // elsewhere.
      const community::BoardPostSummary* firstPost = shown ? &list->state().posts.front() : nullptr;
      const community::BoardPostSummary* lastPost =
          shown ? &list->state().posts[shown - 1] : nullptr;
      const double start = benchsupport::threadCpuMs();
      list->loadBoardPosts(!first);
      first = false;
      while (list->state().loading) g_main_context_iteration(loop, TRUE);
      cpu.push_back(benchsupport::threadCpuMs() - start);
      const auto& posts = list->state().posts;
      if (posts.size() == shown) break;
      if (shown && (&posts.front() != firstPost || &posts[shown - 1] != lastPost)) ++copied;
      shown = posts.size();
    }
    if (shown != static_cast<std::size_t>(kBoardPosts)) state.SkipWithError("not every post came");
  }
  // The first and the last 50 pages: whether a page costs more as the list grows.
  const auto meanOf = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += cpu[i];
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
  };
  const std::size_t perRun = cpu.size() / static_cast<std::size_t>(state.iterations());
  if (perRun > 100) {
    state.counters["cpu_first50_ms"] = meanOf(1, 51);
    state.counters["cpu_last50_ms"] = meanOf(perRun - 51, perRun - 1);
  }
  benchsupport::reportCpu(state, cpu);
  state.counters["pages"] =
      static_cast<double>(cpu.size()) / static_cast<double>(state.iterations());
  state.counters["posts_copied"] = copied;
  state.counters["load_avg"] = benchsupport::loadAverage();
}

BENCHMARK(BM_BoardPagesTo10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The client's own part of a page, without the HTTP exchange: decoding the answer and
// appending its posts to the list, up to 10,000.
void BM_DecodeAndAppendTo10000(benchmark::State& state) {
  std::vector<std::string> pages;
  for (int first = 1; first <= kBoardPosts; first += community::kBoardPostPageSize) {
    nlohmann::json posts = nlohmann::json::array();
    for (int n = first; n < first + community::kBoardPostPageSize; ++n)
      posts.push_back(benchPost(n));
    pages.push_back(standin::jsonEnvelope({{"posts", posts}}));
  }
  std::vector<double> cpu;
  for (auto _ : state) {
    community::PostList list;
    for (const std::string& answer : pages) {
      const double start = benchsupport::threadCpuMs();
      community::PostPage page = community::decodePostPage(answer);
      list = list.appended(community::summarizeBoardPosts(page.posts));
      cpu.push_back(benchsupport::threadCpuMs() - start);
    }
    benchmark::DoNotOptimize(list.size());
  }
  benchsupport::reportCpu(state, cpu);
  state.counters["load_avg"] = benchsupport::loadAverage();
}

BENCHMARK(BM_DecodeAndAppendTo10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
