// The room's participant tiles (calls::RoomTileArea) over a hand-made room of 25:
//
//   BM_Grid25Videos360p     the grid with 25 remote tiles each showing a 360p30 camera of the
//                           engine's test source (and the user's): frame time, wall and CPU
//   BM_SpeakingChange       the first speaker stops and starts again, the order stays: tiles
//                           redrawn per change (goal 1) and the rebuild frame's time
//   BM_SortParticipants50   the ordered tile list of 50 participants (goal under 0.1 ms)
//   BM_MemoryPerTile        resident memory per tile, 100 tiles without video
#include <gst/gst.h>

#include <chrono>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "bench/support/webrtc_engine.h"
#include "core/livekit/livekit.h"
#include "core/log/log.h"
#include "features/calls/participant_tile.h"
#include "features/calls/room_tile_area.h"
#include "features/calls/room_tiles.h"
#include "ui/images/video_view.h"

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
namespace lk = core::livekit;
// Both the length of the measured stretch and the divisor of view_fps, so the rate stays right
// when this value changes.
constexpr auto kMeasured = std::chrono::seconds(5);

// Builds the map an engine event carries for one participant, with every field derived from the
// index: i = 3 gives sid PA_3, identity 20003, joinedAt 1003 and quality "good". A speaker gets
// lastSpokeAt 5000, anyone else 0. BM_SpeakingChange looks for identity "20000", so the numbering
// here and that check must change together.
ValueMap participant(int i, bool video, bool speaking = false, double level = 0) {
  ValueList pubs{ValueMap{{"sid", "A" + std::to_string(i)},
                          {"kind", "audio"},
                          {"source", "microphone"},
                          {"subscribed", true}}};
  if (video) {
    pubs.push_back(ValueMap{{"sid", "V" + std::to_string(i)},
                            {"kind", "video"},
                            {"source", "camera"},
                            {"subscribed", true}});
  }
  return {{"sid", "PA_" + std::to_string(i)},
          {"identity", std::to_string(20000 + i)},
          {"name", "成员" + std::to_string(i)},
          {"isSpeaking", speaking},
          {"audioLevel", level},
          {"lastSpokeAt", speaking ? 5000 : 0},
          {"joinedAt", 1000 + i},
          {"connectionQuality", i % 2 ? "good" : "excellent"},
          {"publications", pubs}};
}

// Fills the room through the same events the engine would send, the user first and then the
// remotes. Only remote 0 speaks, though each one carries level 0.5.
void fill(lk::Room& room, int remotes, bool video) {
  room.applyEvent(ValueMap{{"event", "localParticipantUpdated"},
                           {"roomId", room.id()},
                           {"localParticipant", ValueMap{{"identity", "10001"}, {"name", "我"}}}});
  for (int i = 0; i < remotes; ++i) {
    room.applyEvent(ValueMap{{"event", "participantConnected"},
                             {"roomId", room.id()},
                             {"participant", participant(i, video, i == 0, 0.5)}});
  }
}

// Sums running totals over the tiles present now, so the difference of two calls means something
// only while the same tile widgets stay in place.
std::uint64_t redraws(calls::RoomTileArea& area) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < area.tiles().size(); ++i) n += area.tileWidget(i)->view().redraws();
  return n;
}

// Swallows the log lines, so that writing them does not count in the timings.
void quietLog() {
  core::setAppLogSink([](std::string_view) {});
}

constexpr int kSide = 1000;

// A window of kSide x kSide showing the room's tiles, laid out and drawn once.
struct Shown {
  // The window holds the managed area, and the area is built on the caller's room, so callers
  // declare the room before this object and it is destroyed after it.
  explicit Shown(lk::Room& room) : area(Gtk::make_managed<calls::RoomTileArea>(room)) {
    window.set_default_size(kSide, kSide);
    window.add(*area);
    window.show_all();
    benchsupport::frame(window, surface);
  }
  Gtk::Window window;
  calls::RoomTileArea* area;
  // Created by its initializer before the constructor body runs, because the body already draws
  // into it.
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kSide, kSide);
};

// Gives each tile that has a video view its own track and renderer, lets them run, then times the
// window's frames. The engine is declared first so that it outlives the views whose listeners call
// it.
void BM_Grid25Videos360p(benchmark::State& state) {
  quietLog();
  benchsupport::WebRtcEngine e;
  e.call("configure", {{"mediaCaptureSource", "test"}});
  lk::Room room;
  fill(room, 25, true);
  Shown shown(room);
  calls::RoomTileArea* area = shown.area;
  std::vector<std::int64_t> textures;
  std::vector<ui::VideoView*> views;
  for (std::size_t i = 0; i < area->tiles().size(); ++i) {
    Value stream = e.call(
        "getUserMedia",
        {{"constraints",
          ValueMap{{"video", ValueMap{{"width", 640}, {"height", 360}, {"frameRate", 30}}}}}});
    const std::int64_t texture = e.call("createVideoRenderer")["textureId"].asInt();
    e.call("videoRendererSetSource",
           {{"textureId", texture}, {"trackId", stream["tracks"].asList().at(0)["id"]}});
    ui::VideoView* view = area->tileWidget(i)->video();
    if (!view) {
      // The user's own tile: its camera is published, not rendered here.
      e.call("videoRendererDispose", {{"textureId", texture}});
      // Skipped before the push_backs: this renderer is already disposed and must not reach the
      // teardown or the view count.
      continue;
    }
    view->setTexture(texture);
    // Tells the renderer the size its view is drawn at. The texture id is captured by value, since
    // it ends with this pass of the loop.
    view->setDrawnSizeListener([&e, texture](int w, int h) {
      e.channel.invokeMethod(
          "videoRendererSetSize",
          Value(ValueMap{{"textureId", texture}, {"width", w}, {"height", h}, {"fit", "contain"}}));
    });
    textures.push_back(texture);
    views.push_back(view);
  }
  // Two seconds for the streams to start. Each iteration may block until an event arrives, so the
  // deadline is only checked between events.
  const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < warm) g_main_context_iteration(nullptr, TRUE);
  std::vector<double> wall, cpu;
  // framesDrawn also counts the warm-up, so its total is taken here and subtracted later.
  std::uint64_t drawnBefore = 0;
  for (auto* v : views) drawnBefore += v->framesDrawn();
  const double rssBefore = benchsupport::rssMb();
  for (auto _ : state) {
    benchsupport::timeVideoFrames(shown.window, shown.surface, kMeasured, wall, cpu);
  }
  std::uint64_t drawn = 0;
  for (auto* v : views) drawn += v->framesDrawn();
  benchsupport::reportFrames(state, wall, rssBefore);
  benchsupport::reportCpu(state, cpu);
  state.counters["videos"] = static_cast<double>(views.size());
  // Frames per view per second: 3750 new frames over 25 views in 5 s give 30. It assumes one pass
  // of the state loop, as registered below.
  state.counters["view_fps"] = static_cast<double>(drawn - drawnBefore) / views.size() /
                               std::chrono::duration<double>(kMeasured).count();
  state.counters["load"] = benchsupport::loadAverage();
  // The views let go of their textures before the renderers behind them are disposed.
  for (auto* v : views) v->setTexture(-1);
  for (std::int64_t t : textures) e.call("videoRendererDispose", {{"textureId", t}});
}

void BM_SpeakingChange(benchmark::State& state) {
  quietLog();
  lk::Room room;
  fill(room, 24, false);
  Shown shown(room);
  calls::RoomTileArea* area = shown.area;
  std::vector<double> frames;
  std::uint64_t redrawn = 0;
  int changes = 0;
  bool speaking = true;
  for (auto _ : state) {
    const std::uint64_t before = redraws(*area);
    // The first speaker stops and starts again: the last one to speak, it stays first.
    speaking = !speaking;
    ValueMap first = participant(0, false, speaking, speaking ? 0.5 : 0);
    // participant() sets 0 for someone silent, which could move the tile. A fixed 5000 leaves
    // speaking and level as the only changes.
    first["lastSpokeAt"] = 5000;
    // Only the event and the frame it causes are timed; the map is built beforehand.
    frames.push_back(benchsupport::timedFrame(shown.window, shown.surface, [&] {
      room.applyEvent(ValueMap{{"event", "activeSpeakersChanged"},
                               {"roomId", room.id()},
                               {"participants", ValueList{first}}});
    }));
    redrawn += redraws(*area) - before;
    ++changes;
  }
  benchsupport::reportFrames(state, frames, 0);
  state.counters["tiles_redrawn_per_change"] = static_cast<double>(redrawn) / changes;
  // Reported as 1 or 0; 0 means the order changed and the redraw count covers moved tiles too.
  state.counters["first_still_first"] = area->tiles().front().identity() == "20000";
  state.counters["load"] = benchsupport::loadAverage();
}

// Times the ordering alone, with no room or window, on a snapshot built once outside the loop.
void BM_SortParticipants50(benchmark::State& state) {
  quietLog();
  lk::RoomSnapshot snapshot;
  snapshot.localParticipant.identity = "10001";
  for (int i = 0; i < 50; ++i) {
    lk::RemoteParticipant p =
        lk::remoteFromValue(Value(participant(i, i % 3 == 0, i % 7 == 0, (i % 10) / 10.0)));
    // The product and remainder come before the sum, so values run from 1000 to 1010: i = 5 gives
    // 185 % 11 = 9, hence 1009. This also replaces the 5000 of speakers 0 and 35, which mixes
    // recent and older speakers.
    if (i % 5 == 0) p.lastSpokeAt = 1000 + i * 37 % 11;
    snapshot.remoteParticipants.push_back(std::move(p));
  }
  std::optional<calls::RoomTile> focused;
  for (auto _ : state) {
    auto tiles = calls::orderRoomTiles(snapshot, focused);
    benchmark::DoNotOptimize(tiles);
  }
  state.counters["load"] = benchsupport::loadAverage();
}

// The window is shown over an empty room before the first reading, so its own memory and the
// surface's stay out of the result. A growth of 50 MB over 100 tiles reads as 512 KB each.
void BM_MemoryPerTile(benchmark::State& state) {
  quietLog();
  constexpr int kTiles = 100;
  for (auto _ : state) {
    lk::Room room;
    Shown shown(room);
    const double before = benchsupport::rssMb();
    fill(room, kTiles, false);
    benchsupport::frame(shown.window, shown.surface);
    benchsupport::frame(shown.window, shown.surface);
    state.counters["kb_per_tile"] = (benchsupport::rssMb() - before) * 1024 / kTiles;
    state.counters["tiles"] = static_cast<double>(shown.area->tiles().size());
  }
  state.counters["load"] = benchsupport::loadAverage();
}

// One iteration, because its body already lasts kMeasured.
BENCHMARK(BM_Grid25Videos360p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// An even count, so stops and starts weigh the same.
BENCHMARK(BM_SpeakingChange)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortParticipants50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryPerTile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// gst_init removes GStreamer's own options from argv before the benchmark runner reads the rest.
int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  gst_init(&argc, &argv);
  return benchsupport::runBenchmarks(argc, argv);
}
