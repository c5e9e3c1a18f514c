// A room of 25 remote participants, each with a microphone and a 360p camera, as the app
// holds it: the UI-loop cost of one change notification, from the plugin's events of one
// loop turn (a speaker update and a quality update) to a listener that rebuilds the tile
// order from the new snapshot, as the room page does. Wall time per notification, with the
// main thread's CPU time and the load average beside it.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "core/livekit/livekit.h"

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using namespace core::livekit;

constexpr int kParticipants = 25;

ValueMap participant(int n, bool speaking, double level, const std::string& quality) {
  const std::string id = std::to_string(20000 + n);
  ValueList publications{
      ValueMap{
          {"sid", "TR_a" + id}, {"kind", "audio"}, {"source", "microphone"}, {"subscribed", true}},
      ValueMap{{"sid", "TR_v" + id},
               {"kind", "video"},
               {"source", "camera"},
               {"subscribed", true},
               {"width", 640},
               {"height", 360}}};
  return {{"sid", "PA_" + id},
          {"identity", id},
          {"name", "成员" + id},
          {"attributes", ValueMap{{"nickname", "成员" + id}}},
          {"joinedAt", 1000 + n},
          {"isSpeaking", speaking},
          {"audioLevel", level},
          {"lastSpokeAt", speaking ? 5000 + n : 0},
          {"connectionQuality", quality},
          {"publications", publications}};
}

void BM_ChangeNotification25Participants(benchmark::State& state) {
  Room room;
  for (int n = 0; n < kParticipants; ++n) {
    room.applyEvent(ValueMap{{"event", "participantConnected"},
                             {"roomId", room.id()},
                             {"participant", participant(n, false, 0, "good")}});
  }
  // The room page's rebuild: one tile per participant, sorted by speaking, last spoke,
  // video and join time.
  std::size_t tiles = 0;
  int notified = 0;
  auto sub = room.onChange([&] {
    std::vector<const RemoteParticipant*> order;
    for (const auto& p : room.snapshot().remoteParticipants) order.push_back(&p);
    std::sort(order.begin(), order.end(),
              [](const RemoteParticipant* a, const RemoteParticipant* b) {
                if (a->isSpeaking && b->isSpeaking) return a->audioLevel > b->audioLevel;
                if (a->lastSpokeAt.value_or(0) != b->lastSpokeAt.value_or(0)) {
                  return a->lastSpokeAt.value_or(0) > b->lastSpokeAt.value_or(0);
                }
                if (a->videoPublications().empty() != b->videoPublications().empty()) {
                  return !a->videoPublications().empty();
                }
                return a->joinedAt < b->joinedAt;
              });
    tiles = order.size();
    ++notified;
  });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::vector<double> cpu;
  int turn = 0;
  for (auto _ : state) {
    const double start = benchsupport::threadCpuMs();
    const int n = turn++ % kParticipants;
    room.applyEvent(ValueMap{{"event", "activeSpeakersChanged"},
                             {"roomId", room.id()},
                             {"participants", ValueList{participant(n, true, 0.5, "good")}}});
    room.applyEvent(ValueMap{{"event", "connectionQualityChanged"},
                             {"roomId", room.id()},
                             {"participant", participant(n, true, 0.5, "poor")}});
    const int before = notified;
    while (notified == before) g_main_context_iteration(nullptr, TRUE);
    cpu.push_back(benchsupport::threadCpuMs() - start);
  }
  benchmark::DoNotOptimize(tiles);
  benchsupport::reportCpu(state, cpu);
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_ChangeNotification25Participants)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
