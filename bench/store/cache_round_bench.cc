// The response cache's whole round on a 5 MB conversation list: stored read, request, parse
// and store, against the stand-in service on a thread of its own (its serving is not the
// client's work). Alongside the time of a round, the longest stall of the main loop during
// the rounds: a probe at the default priority records the largest gap between two of its
// runs, so any callback of the round that holds the loop shows up there.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/proto/common.pb.h"
#include "core/proto/conversation.pb.h"
#include "core/store/cache_endpoints.h"
#include "core/store/cache_table.h"
#include "core/store/db_util.h"
#include "core/store/db_worker.h"
#include "core/store/response_cache.h"
#include "core/store/table_creator.h"
#include "tests/support/standin_service.h"

namespace {

constexpr std::size_t kAnswerBytes = 5 * 1024 * 1024;
constexpr char kListPath[] = "v1/conversation/list";
constexpr int kSizeCheckEvery = 1000;

class TempDir {
 public:
  TempDir() {
    gchar* made = g_dir_make_tmp("larkbay-bench-XXXXXX", nullptr);
    if (made) path_ = made;
    g_free(made);
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void drainLoop() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

std::string conversationList(const std::string& hash, int* count) {
  proto::ConversationListResponse response;
  response.mutable_header()->set_code(proto::CS_SUCCESS);
  response.set_hash(hash);
  int i = 0;
  while (i % kSizeCheckEvery != 0 || response.ByteSizeLong() < kAnswerBytes) {
    auto* item = response.add_conversations();
    const std::string id = std::to_string(1000000 + i);
    item->set_chatid(id);
    item->set_chattype(i % 3 == 0 ? proto::CT_GROUP : proto::CT_P2P);
    item->set_conversationname("会话 " + id);
    item->set_conversationcontent("最近一条消息的摘要文字，通常有二三十个字左右。");
    item->set_sort(i);
    item->set_unreadcount(i % 7);
    item->set_avatarurl("https://cdn.example.invalid/avatar/" + id + ".png");
    item->set_updatetime(1717000000000 + i);
    item->set_msgtime(1717000000000 + i);
    ++i;
  }
  *count = i;
  response.set_conversationstotal(i);
  return response.SerializeAsString();
}

// The stand-in service on its own thread and main context. Each answer carries the other
// hash, so every round is a changed list that is parsed and stored in full.
class ServerThread {
 public:
  ServerThread() {
    int count = 0;
    answers_[0] = conversationList("hash-a", &count);
    answers_[1] = conversationList("hash-b", &count);
    conversations_ = count;
    for (int i = 0; i < 2; ++i) {
      proto::ConversationListResponse same;
      same.mutable_header()->set_code(proto::CS_SUCCESS);
      same.set_hash(i == 0 ? "hash-a" : "hash-b");
      unchanged_[i] = same.SerializeAsString();
    }
    std::promise<std::string> ready;
    auto base = ready.get_future();
    thread_ = std::thread([this, &ready] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      {
        standin::StandinService service;
        service.on("POST", kListPath, [this](const standin::RecordedRequest&) {
          // "Unchanged" repeats the hash of the list served last.
          if (sameList_)
            return standin::Reply{200, "application/x-protobuf", unchanged_[(next_ + 1) % 2]};
          return standin::Reply{200, "application/x-protobuf", answers_[next_++ % 2]};
        });
        loop_ = g_main_loop_new(context_, FALSE);
        ready.set_value(service.baseUrl());
        g_main_loop_run(loop_);
        g_main_loop_unref(loop_);
      }
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    baseUrl_ = base.get();
  }
  ~ServerThread() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  const std::string& baseUrl() const { return baseUrl_; }
  std::size_t answerBytes() const { return answers_[0].size(); }
  int conversations() const { return conversations_; }
  // From now on the server answers "unchanged" (an empty list with the stored hash).
  void answerUnchanged() { sameList_ = true; }

 private:
  std::string answers_[2];
  std::string unchanged_[2];
  std::atomic<bool> sameList_{false};
  int conversations_ = 0;
  std::atomic<int> next_{0};
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::string baseUrl_;
};

// Records the largest gap between two runs of a default-priority idle source.
class StallProbe {
 public:
  StallProbe() {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &StallProbe::tick, this, nullptr);
    id_ = g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  ~StallProbe() { g_source_remove(id_); }
  void start() {
    last_ = g_get_monotonic_time();
    lastCpu_ = threadCpuUs();
    maxGapUs_ = 0;
    maxCpuGapUs_ = 0;
  }
  // Wall time, which includes the main thread being descheduled on a busy machine.
  std::int64_t maxGapUs() const { return maxGapUs_; }
  // The main thread's own CPU time between two runs: work that held the loop.
  std::int64_t maxCpuGapUs() const { return maxCpuGapUs_; }

 private:
  static std::int64_t threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
  }
  static gboolean tick(gpointer self) {
    auto* probe = static_cast<StallProbe*>(self);
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t cpu = threadCpuUs();
    probe->maxGapUs_ = std::max(probe->maxGapUs_, now - probe->last_);
    probe->maxCpuGapUs_ = std::max(probe->maxCpuGapUs_, cpu - probe->lastCpu_);
    probe->last_ = now;
    probe->lastCpu_ = cpu;
    return G_SOURCE_CONTINUE;
  }
  guint id_ = 0;
  std::int64_t last_ = 0;
  std::int64_t lastCpu_ = 0;
  std::int64_t maxGapUs_ = 0;
  std::int64_t maxCpuGapUs_ = 0;
};

void waitForDatabase() {
  auto noop = [](sqlite3*) {};
  core::blockOn(core::DBUtil::instance().worker().run(std::move(noop)));
}

// Runs `round` once per iteration on the main loop with the stall probe attached and reports
// each round's longest gap between two probe runs, worst and median over the rounds: in wall
// time, and in the main thread's own CPU time (work that held the loop, without the time the
// thread waited for a core on a busy machine).
// With the argument 0 the probe stays off: it keeps the main thread busy, which on a loaded
// machine slows the worker threads down, so the round's time is measured without it.
template <class Round>
void measureRounds(benchmark::State& state, const ServerThread& server, Round round) {
  const bool probing = state.range(0) != 0;
  std::vector<std::int64_t> wall;
  std::vector<std::int64_t> cpu;
  {
    std::optional<StallProbe> probe;
    if (probing) probe.emplace();
    for (auto _ : state) {
      if (probe) probe->start();
      if (!round()) state.SkipWithError("short answer");
      if (!probe) continue;
      wall.push_back(probe->maxGapUs());
      cpu.push_back(probe->maxCpuGapUs());
    }
  }
  state.counters["answer_MB"] = static_cast<double>(server.answerBytes()) / (1024.0 * 1024.0);
  if (!probing) return;
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  auto ms = [](std::int64_t us) { return static_cast<double>(us) / 1000.0; };
  state.counters["stall_max_ms"] = wall.empty() ? 0 : ms(wall.back());
  state.counters["stall_median_ms"] = wall.empty() ? 0 : ms(wall[wall.size() / 2]);
  state.counters["stall_cpu_max_ms"] = cpu.empty() ? 0 : ms(cpu.back());
  state.counters["stall_cpu_median_ms"] = cpu.empty() ? 0 : ms(cpu[cpu.size() / 2]);
}

struct RoundSetup {
  RoundSetup() {
    core::Settings s = core::settings();
    s.chatApiBase = server.baseUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::blockOn(core::ensureTables(core::TableCreator(path)));
    core::blockOn(core::DBUtil::instance().openChatDb(path));
    // The first round stores the list, so every measured round starts with 5 MB stored.
    core::blockOn(core::fetchCached(core::kConversationListCache));
    waitForDatabase();
  }
  ~RoundSetup() {
    core::blockOn(core::DBUtil::instance().close());
    drainLoop();
  }
  ServerThread server;
  TempDir dir;
  const std::string path = dir.file("chat.db");
};

// One round as a caller sees it, the store included; the caller's copy of the list is let go
// off the loop and outside the timing.
bool listRound(benchmark::State& state, int expected) {
  auto list = core::blockOn(core::fetchCached(core::kConversationListCache));
  waitForDatabase();
  const bool complete = list.conversations_size() == expected;
  state.PauseTiming();
  core::detail::releaseOffLoop(std::make_shared<proto::ConversationListResponse>(std::move(list)));
  state.ResumeTiming();
  return complete;
}

// Every answer is a changed list: parsed and stored in full.
void BM_CacheRound5MB(benchmark::State& state) {
  RoundSetup setup;
  const int expected = setup.server.conversations();
  measureRounds(state, setup.server, [&] { return listRound(state, expected); });
  state.counters["conversations"] = expected;
}
BENCHMARK(BM_CacheRound5MB)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The usual round: 5 MB stored, the server answers "unchanged", the stored list is returned.
void BM_CacheRoundUnchanged5MB(benchmark::State& state) {
  RoundSetup setup;
  setup.server.answerUnchanged();
  const int expected = setup.server.conversations();
  measureRounds(state, setup.server, [&] { return listRound(state, expected); });
}
BENCHMARK(BM_CacheRoundUnchanged5MB)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The HTTP exchange alone (the client's hooks included), for comparison with the round.
void BM_Request5MB(benchmark::State& state) {
  RoundSetup setup;
  const std::size_t expected = setup.server.answerBytes();
  measureRounds(state, setup.server, [&] {
    std::string path = kListPath;
    std::string body;
    auto answer = core::blockOn(core::ApiClient::instance().protobuf().post(path, body));
    return answer.body.size() == expected;
  });
}
BENCHMARK(BM_Request5MB)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The parts of the round, one at a time, on the calling thread.
struct Parts {
  Parts() {
    int count = 0;
    bytes = conversationList("hash-a", &count);
    sqlite3_open(dir.file("chat.db").c_str(), &db);
    core::execSql(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    core::createTables(db, {core::kCacheTable});
    core::storeCacheRow(db, "getConversationList", bytes);
  }
  ~Parts() { sqlite3_close(db); }
  TempDir dir;
  std::string bytes;
  sqlite3* db = nullptr;
};

void BM_StoredRead5MB(benchmark::State& state) {
  Parts parts;
  for (auto _ : state) {
    auto rows = core::queryCacheRows(parts.db, "getConversationList");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StoredRead5MB)->Unit(benchmark::kMillisecond);

void BM_Parse5MB(benchmark::State& state) {
  Parts parts;
  for (auto _ : state) {
    proto::ConversationListResponse response;
    response.ParseFromString(parts.bytes);
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_Parse5MB)->Unit(benchmark::kMillisecond);

void BM_Store5MB(benchmark::State& state) {
  Parts parts;
  for (auto _ : state) core::storeCacheRow(parts.db, "getConversationList", parts.bytes);
}
BENCHMARK(BM_Store5MB)->Unit(benchmark::kMillisecond);

// What the HTTP client does on the main loop with a 5 MB answer: copy the body and read
// its header (the session-end hook).
void BM_ClientMainLoopWork5MB(benchmark::State& state) {
  Parts parts;
  for (auto _ : state) {
    std::string body(parts.bytes.data(), parts.bytes.size());
    core::onProtobufResponse(body);
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_ClientMainLoopWork5MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
