// A burst of pushes at 1,000 a second (10,000 in 10 s; the 20,000 run doubles the messages
// to show what the message lists keep per message) across 500 conversations, one of them
// open in the real chat message list in a 720 x 800 window. The stand-in service runs in a
// process of its own on 127.0.0.1 and sends the frames over the real WebSocket link; this
// process is the client alone: link, dispatcher, bus, push hub, message lists, the list
// view and GTK. appLog is silenced, as start-up does.
//
// Counters:
//   stall_max_ms, stall_p99_ms, stalls_over_50ms   the UI loop's lateness (5 ms probe)
//                                                  from the first push until settled
//   stall_max_cpu_ms  CPU this thread used during the worst stall (the rest: other
//                     processes had the core)
//   gap_cpu_max_ms, gaps_cpu_over_50ms   the thread's own CPU between two wake-ups
//   burst_s          first push sent until the last frame arrived here
//   complete_s       first push sent until every list held its chat's last push
//   ui_cpu_s, process_cpu_s, server_cpu_s          CPU over the burst and the settling
//   rss_before_mb, rss_after_mb, rss_settled_mb, rss_trimmed_mb (after malloc_trim)
//   heap_before_mb, heap_after_mb, heap_settled_mb (malloc's bytes in use)
//   kept_bytes_per_msg   (heap settled - heap before) / pushes
//   held_messages        items in all message lists when settled (pushes and the pages
//                        of history the first reload of each chat brought)
//   heap_bytes_per_held_msg   (heap settled - heap before) / items the lists gained
//   lost, duplicated, unordered_lists, previews_wrong, unread_wrong
//   by_seq_requests, info_requests, dismiss_requests, list_requests (at the server)
//   rows_built, load_avg_1m
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/push_load_bench
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtkmm/window.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/push_load/load_server.h"
#include "bench/push_load/loop_probe.h"
#include "bench/push_load/push_plan.h"
#include "bench/support/app_bench.h"
#include "bench/support/frame_timing.h"
#include "bench/support/server_process.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/install.h"
#include "features/chat/message_list.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/realtime_fixture.h"

namespace {

using namespace std::chrono_literals;
using pushload::Push;

constexpr int kWidth = 720;
constexpr int kHeight = 800;
constexpr auto kQuiet = 2s;   // idle before the "before" figures
constexpr auto kSettle = 5s;  // idle after the lists are complete
constexpr auto kCompleteWait = 60s;
constexpr auto kCheckEvery = 50ms;
constexpr double kMb = 1024.0 * 1024.0;

double heapInUseMb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / kMb;
}

double rssMb() { return static_cast<double>(testsupport::residentKb()) / 1024.0; }

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the default main loop, blocking between events as the application does, until
// `done` holds (checked every 50 ms) or `timeout` passes.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  struct Wait {
    const std::function<bool()>* done;
    GMainLoop* loop;
    gint64 deadline;
    bool met = false;
  } wait{&done, g_main_loop_new(nullptr, FALSE), g_get_monotonic_time() + timeout.count() * 1000};
  const guint check = g_timeout_add(
      static_cast<guint>(std::chrono::milliseconds(kCheckEvery).count()),
      [](gpointer p) -> gboolean {
        auto* w = static_cast<Wait*>(p);
        w->met = (*w->done)();
        if (w->met || g_get_monotonic_time() > w->deadline) g_main_loop_quit(w->loop);
        return G_SOURCE_CONTINUE;
      },
      &wait);
  wait.met = done();
  if (!wait.met) g_main_loop_run(wait.loop);
  g_source_remove(check);
  g_main_loop_unref(wait.loop);
  return wait.met;
}

void runFor(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

// The server process, run with the burst's size.
class ServerProcess : public benchsupport::ServerProcess {
 public:
  explicit ServerProcess(int pushes)
      : benchsupport::ServerProcess({pushload::kServerFlag, std::to_string(pushes)}) {}
};

struct Outcome {
  int lost = 0;
  int duplicated = 0;
  int unordered = 0;  // lists not strictly descending by sequence
  int previewsWrong = 0;
  int unreadWrong = 0;
};

// The last push of every conversation that got one.
std::map<int, const Push*> lastPushes(const std::vector<Push>& pushes) {
  std::map<int, const Push*> last;
  for (const Push& p : pushes) last[p.conversation] = &p;
  return last;
}

std::shared_ptr<chat::MessageListNotifier> listOf(core::Container& container, int conversation) {
  return container.get(chat::messageListProvider,
                       pushload::conversations()[static_cast<std::size_t>(conversation)].chatId);
}

// Every chat's list ends with its last pushed message.
bool listsComplete(core::Container& container, const std::map<int, const Push*>& last) {
  for (const auto& [conversation, push] : last) {
    const auto& messages = listOf(container, conversation)->messages();
    if (messages.empty() || messages.front()->msgId != push->msgId) return false;
  }
  return true;
}

Outcome check(core::Container& container, conversations::ConversationListNotifier& rows,
              const std::vector<Push>& pushes) {
  Outcome out;
  std::map<int, std::vector<const Push*>> byChat;
  for (const Push& p : pushes) byChat[p.conversation].push_back(&p);
  for (const auto& [conversation, chatPushes] : byChat) {
    const auto& chat = pushload::conversations()[static_cast<std::size_t>(conversation)];
    std::map<std::string, int> held;
    std::int64_t previous = INT64_MAX;
    bool ordered = true;
    for (const auto& m : listOf(container, conversation)->messages()) {
      ++held[m->msgId];
      ordered = ordered && m->sequence < previous;
      previous = m->sequence;
    }
    out.unordered += ordered ? 0 : 1;
    for (const Push* p : chatPushes) {
      const int n = held[p->msgId];
      out.lost += n == 0 ? 1 : 0;
      out.duplicated += n > 1 ? n - 1 : 0;
    }
    const conversations::ConversationRow row = rows.findRow(chat.chatId);
    out.previewsWrong +=
        row && row->conversationContent == pushload::previewOf(*chatPushes.back()) ? 0 : 1;
    const int unread = conversation == 0 ? 0 : static_cast<int>(chatPushes.size());
    out.unreadWrong += row && row->unreadCount == unread ? 0 : 1;
  }
  return out;
}

void signIn(const ServerProcess& server) {
  benchsupport::useStandin(server.baseUrl());
  core::deviceIdValue() = "bench-device";  // no device-id plugin here
  core::currentUser.Clear();
  core::currentUser.set_userid(pushload::kMe);
  core::currentUser.set_nickname("我自己");
}

void BM_PushLoad(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<Push> pushes = pushload::planPushes(count);
  const auto last = lastPushes(pushes);
  for (auto _ : state) {
    ServerProcess server(count);
    signIn(server);
    {
      core::Container container;
      auto& rows = *container.get(conversations::conversationListProvider);
      core::blockOn(rows.reloadConversations());
      container.get(conversations::currentChatProvider)
          ->openChat(rows.findRow(pushload::openChat().chatId));

      Gtk::Window window;
      window.set_default_size(kWidth, kHeight);
      // PUSH_LOAD_NO_VIEW=1: the same load with no list on screen (what the view costs).
      std::unique_ptr<chat::ChatMessageList> view;
      if (!std::getenv("PUSH_LOAD_NO_VIEW")) {
        view = std::make_unique<chat::ChatMessageList>(container);
        window.add(*view);
      }
      window.show_all();
      if (!runUntil(
              [&] {
                return listOf(container, 0)->messages().size() ==
                       static_cast<std::size_t>(pushload::kHistory);
              },
              10s)) {
        state.SkipWithError(("the open chat did not load: " +
                             std::to_string(listOf(container, 0)->messages().size()))
                                .c_str());
        break;
      }
      testsupport::RealtimeClient client(server.websocketUrl());
      if (!client.connect()) {
        state.SkipWithError("the link did not come up");
        break;
      }
      runFor(kQuiet);

      std::size_t heldBefore = 0;
      for (int c = 0; c < pushload::kConversations; ++c) {
        heldBefore += listOf(container, c)->messages().size();
      }
      const double rssBefore = rssMb();
      const double heapBefore = heapInUseMb();
      const double cpuBefore = processCpuSeconds();
      const double uiCpuBefore = threadCpuSeconds();
      pushload::LoopProbe probe;
      if (const char* trace = std::getenv("PUSH_LOAD_TRACE_GAPS_MS")) {
        probe.traceBusyGaps(std::atof(trace));
      }
      probe.start();
      const auto started = std::chrono::steady_clock::now();
      server.send("burst");
      const bool received =
          runUntil([&] { return client.framesReceived() >= count; },
                   std::chrono::seconds(count / pushload::kPushesPerSecond) + kCompleteWait);
      const double burstSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double rssAfter = rssMb();
      const double heapAfter = heapInUseMb();
      const bool complete = runUntil([&] { return listsComplete(container, last); }, kCompleteWait);
      const double completeSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      runFor(kSettle);
      probe.stop();
      const double cpu = processCpuSeconds() - cpuBefore;
      const double uiCpu = threadCpuSeconds() - uiCpuBefore;
      const double rssSettled = rssMb();
      const double heapSettled = heapInUseMb();
      malloc_trim(0);
      const double rssTrimmed = rssMb();

      const Outcome outcome = check(container, rows, pushes);
      std::size_t held = 0;
      for (int c = 0; c < pushload::kConversations; ++c)
        held += listOf(container, c)->messages().size();
      const auto stalls = probe.figures();
      const std::string sent = server.readLine("sent");
      server.send("stats");
      const std::string stats = server.readLine("stats");
      double load[1] = {0};
      getloadavg(load, 1);

      state.counters["pushes"] = count;
      state.counters["frames_received"] = client.framesReceived();
      state.counters["received_all"] = received ? 1 : 0;
      state.counters["lists_complete"] = complete ? 1 : 0;
      state.counters["burst_s"] = burstSeconds;
      state.counters["complete_s"] = completeSeconds;
      state.counters["server_send_s"] = std::stod(ServerProcess::word(sent, 2));
      state.counters["stall_max_ms"] = stalls.maxMs;
      state.counters["stall_p99_ms"] = stalls.p99Ms;
      state.counters["stalls_over_50ms"] = stalls.over50Ms;
      state.counters["probe_samples"] = static_cast<double>(stalls.samples);
      state.counters["stall_max_cpu_ms"] = stalls.cpuOfMaxMs;
      state.counters["gap_cpu_max_ms"] = stalls.cpuMaxMs;
      state.counters["gaps_cpu_over_50ms"] = stalls.cpuOver50Ms;
      state.counters["ui_cpu_s"] = uiCpu;
      state.counters["process_cpu_s"] = cpu;
      state.counters["server_cpu_s"] = std::stod(ServerProcess::word(stats, 5));
      state.counters["rss_before_mb"] = rssBefore;
      state.counters["rss_after_mb"] = rssAfter;
      state.counters["rss_settled_mb"] = rssSettled;
      state.counters["rss_trimmed_mb"] = rssTrimmed;
      state.counters["heap_before_mb"] = heapBefore;
      state.counters["heap_after_mb"] = heapAfter;
      state.counters["heap_settled_mb"] = heapSettled;
      state.counters["kept_bytes_per_msg"] = (heapSettled - heapBefore) * kMb / count;
      state.counters["held_messages"] = static_cast<double>(held);
      state.counters["heap_bytes_per_held_msg"] =
          (heapSettled - heapBefore) * kMb / static_cast<double>(held - heldBefore);
      state.counters["lost"] = outcome.lost;
      state.counters["duplicated"] = outcome.duplicated;
      state.counters["unordered_lists"] = outcome.unordered;
      state.counters["previews_wrong"] = outcome.previewsWrong;
      state.counters["unread_wrong"] = outcome.unreadWrong;
      state.counters["by_seq_requests"] = std::stod(ServerProcess::word(stats, 1));
      state.counters["info_requests"] = std::stod(ServerProcess::word(stats, 2));
      state.counters["dismiss_requests"] = std::stod(ServerProcess::word(stats, 3));
      state.counters["list_requests"] = std::stod(ServerProcess::word(stats, 4));
      state.counters["rows_built"] = view ? view->model().builtRows() : 0;
      state.counters["load_avg_1m"] = load[0];

      if (view) window.remove();
      view.reset();
      benchsupport::pump();
    }
    core::sessionToken.clear();
    ++core::sessionGeneration;
    benchsupport::pump();
  }
}
BENCHMARK(BM_PushLoad)->Arg(10000)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == pushload::kServerFlag) {
    return pushload::runLoadServer(std::atoi(argv[2]));
  }
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  // PUSH_LOAD_LOG=1 keeps the log on standard error (for looking into a failed run).
  if (!std::getenv("PUSH_LOAD_LOG")) core::setAppLogSink([](std::string_view) {});
  chat::install();
  return benchsupport::runBenchmarks(argc, argv);
}
