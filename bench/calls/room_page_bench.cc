// The group room page (calls::RoomPage) in a room of 12: the user and 11 virtual participants
// of the fake SFU (tests/support/fake_sfu) on 127.0.0.1, every camera subscribed, decoded and
// shown in its tile, the page joined through our LiveKit client as the app joins.
//
//   BM_ParticipantEvent12  one participant event that changes the order (the loudest speaker
//                          moves to the front), as the client hands it to the room: the UI
//                          loop's time for the tiles' sort, the page's refresh and the layout
//                          (event_layout_*, goal under 2 ms), and with the drawing of the whole
//                          window after it (frame_*); wall and thread CPU
//   BM_MinimisedTick       minimised, one tick of the page's 1-second clock under the window's
//                          own frame clock: the area repainted against the card's, draws of the
//                          window beneath (goal: only the card), the tick's time
//
// LARKBAY_ROOM_BENCH_VIDEO (default 320x180@10) is the virtual cameras' size and rate.
#include <benchmark/benchmark.h>
#include <gdk/gdk.h>
#include <gst/gst.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/home/home_keys.h"
#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "bench/support/standin_thread.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/livekit/livekit.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/calls/call_controller.h"
#include "features/calls/room_page.h"
#include "features/calls/room_tile_area.h"
#include "plugins/livekit/livekit_plugin.h"
#include "tests/support/fake_sfu_process.h"
#include "tests/support/standin_livekit.h"

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
namespace lk = core::livekit;
using namespace std::chrono_literals;

constexpr const char* kRoom = "room-page-bench";
constexpr const char* kSelf = "10001";
constexpr int kRemotes = 11;
constexpr int kWidth = 1000, kHeight = 800;

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

std::vector<std::string> sfuArgs() {
  const char* video = std::getenv("LARKBAY_ROOM_BENCH_VIDEO");
  std::vector<std::string> args{"--video", video ? video : "320x180@10"};
  for (int i = 1; i < kRemotes; ++i) {
    args.push_back("--virtual");
    args.push_back(std::to_string(20001 + i) + ":成员" + std::to_string(i));
  }
  return args;
}

// The app's room page joined to a room of 12, in a shown window over a home view.
struct Room12 {
  Room12() {
    core::setAppLogSink([](std::string_view) {});
    core::setPlatformMessenger(messenger);
    core::blockOn(core::invokePlatform(lk::kLiveKitChannel, "configure",
                                       ValueMap{{"mediaCaptureSource", "test"},
                                                {"audioOutput", "none"},
                                                {"iceLocalAddresses", ValueList{"127.0.0.1"}}}));
    service.run([&] {
      service.service().onJson("POST", "v1/live/room-info",
                               {{"room", {{"title", "周会"}, {"createBy", kSelf}}}});
      service.service().onJson("POST", "v1/live/hang_up", nullptr);
    });
    benchsupport::useStandin(service.service().baseUrl());
    core::Settings s = core::settings();
    s.liveKitUrl = sfu.url();
    core::setSettings(s);
    core::currentUser.set_userid(kSelf);

    host = Gtk::make_managed<Gtk::Overlay>();
    home = Gtk::make_managed<Gtk::Label>("home");
    host->add(*home);
    window.set_default_size(kWidth, kHeight);
    window.add(*host);
    window.show_all();
    app::recordHomeFrameRef(&container);
    calls::setOverlayHost([this] { return host; });
    calls::installCallController();
    const std::string token =
        standin::mintLiveKitToken({kSelf, "我", kRoom, "", "我", std::chrono::minutes(30)});
    calls::callController(container).openRoomOverlay("g-bench", kRoom, token);
    page = dynamic_cast<calls::RoomPage*>(calls::callController(container).roomOverlay->content());
    // The participants as the client reports them, to replay their events in full.
    if (!waitFor([&] { return page->room() != nullptr; }, 30s)) return;
    events = page->room()->onEvent([this](const lk::RoomEvent& e) {
      if (e.fields.has("participant")) {
        participants[e.fields["participant"]["identity"].asString()] = e.fields["participant"];
      }
    });
    ready = waitFor(
        [&] {
          return page->room() && page->room()->snapshot().state == lk::ConnectionState::Connected &&
                 page->tileArea() && page->tileArea()->tiles().size() == kRemotes + 1 &&
                 page->titleRow().get_visible();
        },
        120s);
    if (!ready) return;
    // Every camera subscribed and decoding before measuring.
    waitFor([&] { return false; }, 5s);
    ready = participants.size() == kRemotes;
  }
  ~Room12() {
    events = {};
    if (page) page->closePage();
    waitFor([&] { return false; }, 1s);
    calls::setOverlayHost({});
    calls::callPageFactories() = {};
    app::recordHomeFrameRef(nullptr);
    core::setPlatformMessenger(nullptr);
  }

  // One speakers event, as the client sends it: `loud` speaks at 0.9, `quiet` has stopped.
  Value speakers(const std::string& loud, const std::string& quiet, std::int64_t at) {
    ValueMap a = participants.at(loud).asMap(), b = participants.at(quiet).asMap();
    a["isSpeaking"] = true;
    a["audioLevel"] = 0.9;
    a["lastSpokeAt"] = at;
    b["isSpeaking"] = false;
    b["audioLevel"] = 0.0;
    return ValueMap{{"event", "activeSpeakersChanged"},
                    {"roomId", page->room()->id()},
                    {"participants", ValueList{Value(a), Value(b)}}};
  }

  std::shared_ptr<engine::Messenger> messenger = engine::Messenger::create();
  plugins::LiveKitPlugin plugin{messenger};
  testsupport::FakeSfu sfu{LIVEKIT_PROTO_PY_DIR, kRoom, "20001:成员0", sfuArgs()};
  benchsupport::StandinThread service;
  core::Container container;
  Gtk::Window window;
  Gtk::Overlay* host = nullptr;
  Gtk::Label* home = nullptr;
  calls::RoomPage* page = nullptr;
  core::Subscription events;
  std::map<std::string, Value> participants;
  bool ready = false;
};

void BM_ParticipantEvent12(benchmark::State& state) {
  Room12 room;
  if (!room.ready) {
    state.SkipWithError("the room of 12 did not come up");
    return;
  }
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  benchsupport::frame(room.window, surface);
  std::vector<std::string> ids;
  for (const auto& [id, v] : room.participants) ids.push_back(id);
  calls::RoomTileArea& area = *room.page->tileArea();
  std::vector<double> wall, cpu, eventWall, eventCpu;
  std::int64_t at = 1'000'000;
  std::size_t turn = 0, frontMoved = 0;
  for (auto _ : state) {
    // The next one speaks up: it goes to the front, the one before it down the list.
    const std::string& loud = ids[turn % ids.size()];
    const std::string& quiet = ids[(turn + ids.size() - 1) % ids.size()];
    Value event = room.speakers(loud, quiet, at += 1000);
    const double c0 = benchsupport::threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    // The event as the client's channel delivers it, then the layout it asks for.
    room.page->room()->applyEvent(event);
    gtk_container_check_resize(GTK_CONTAINER(room.window.gobj()));
    const double c1 = benchsupport::threadCpuMs();
    const auto t1 = std::chrono::steady_clock::now();
    benchsupport::frame(room.window, surface);
    const auto t2 = std::chrono::steady_clock::now();
    wall.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    cpu.push_back(benchsupport::threadCpuMs() - c0);
    eventWall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    eventCpu.push_back(c1 - c0);
    frontMoved += area.tiles().front().identity() == loud;
    ++turn;
  }
  benchsupport::reportFrames(state, wall, 0);
  benchsupport::reportCpu(state, cpu);
  // The event's own part: the sort, the page's refresh and the layout, before any drawing.
  std::sort(eventWall.begin(), eventWall.end());
  std::sort(eventCpu.begin(), eventCpu.end());
  state.counters["event_layout_p50_ms"] = eventWall[eventWall.size() / 2];
  state.counters["event_layout_p99_ms"] = eventWall[eventWall.size() * 99 / 100];
  state.counters["event_layout_cpu_p50_ms"] = eventCpu[eventCpu.size() / 2];
  state.counters["participants"] = static_cast<double>(area.tiles().size());
  state.counters["front_follows_speaker"] = static_cast<double>(frontMoved) / turn;
  state.counters["load"] = benchsupport::loadAverage();
}

// Draws of a widget and the extents the window repainted, under the window's frame clock.
struct Paints {
  explicit Paints(Gtk::Window& window) {
    window.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
          GdkRectangle clip;
          if (gdk_cairo_get_clip_rectangle(cr->cobj(), &clip))
            area += double(clip.width) * clip.height;
          ++windowDraws;
          return false;
        },
        false);
  }
  void count(Gtk::Widget& w, int& counter) {
    w.signal_draw().connect(
        [&counter](const Cairo::RefPtr<Cairo::Context>&) {
          ++counter;
          return false;
        },
        false);
  }
  double area = 0;
  int windowDraws = 0;
};

void BM_MinimisedTick(benchmark::State& state) {
  core::ScopedManualClock clock;
  Room12 room;
  if (!room.ready) {
    state.SkipWithError("the room of 12 did not come up");
    return;
  }
  calls::RoomPage& page = *room.page;
  // A participant event starts the page's clock.
  room.page->room()->applyEvent(room.speakers(room.participants.begin()->first,
                                              std::next(room.participants.begin())->first, 5000));
  page.minimise();
  waitFor([&] { return false; }, 1s);
  Paints paints(room.window);
  int cardDraws = 0, homeDraws = 0, tileDraws = 0;
  paints.count(page.card(), cardDraws);
  paints.count(*room.home, homeDraws);
  paints.count(*page.tileArea(), tileDraws);
  GdkFrameClock* frameClock = gtk_widget_get_frame_clock(GTK_WIDGET(room.window.gobj()));
  int painted = 0;
  const gulong handler = g_signal_connect_swapped(frameClock, "after-paint",
                                                  G_CALLBACK(+[](int* n) { ++*n; }), &painted);
  std::vector<double> wall, cpu;
  const double cardArea =
      double(page.card().get_allocated_width()) * page.card().get_allocated_height();
  int ticks = 0;
  const int secondsBefore = page.elapsedSeconds();
  // Other frames (the decoders' textures are hidden, but the loop runs) are not counted.
  paints.area = 0;
  paints.windowDraws = cardDraws = homeDraws = tileDraws = 0;
  for (auto _ : state) {
    const int before = painted;
    const double c0 = benchsupport::threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    clock.advance(1s);
    waitFor([&] { return painted > before; }, 2s);
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(benchsupport::threadCpuMs() - c0);
    ++ticks;
  }
  g_signal_handler_disconnect(frameClock, handler);
  benchsupport::reportFrames(state, wall, 0);
  benchsupport::reportCpu(state, cpu);
  state.counters["card_text_follows"] =
      page.cardTime().get_text() == calls::roomElapsedText(secondsBefore + ticks);
  state.counters["repainted_px_per_tick"] = paints.area / ticks;
  state.counters["card_px"] = cardArea;
  state.counters["window_draws_per_tick"] = double(paints.windowDraws) / ticks;
  state.counters["card_draws_per_tick"] = double(cardDraws) / ticks;
  state.counters["beneath_draws_per_tick"] = double(homeDraws) / ticks;
  state.counters["tile_draws_per_tick"] = double(tileDraws) / ticks;
  state.counters["load"] = benchsupport::loadAverage();
}

BENCHMARK(BM_ParticipantEvent12)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimisedTick)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  return benchsupport::runBenchmarks(argc, argv);
}
