// The call statistics on a live call: two engine connections on 127.0.0.1 with the test
// camera and microphone, the overlay shown. One tick asks the engine for its reports
// (webrtcbin gathers them on its own thread) and, on the UI loop, parses them, derives the
// sample and updates the overlay's rows. What is measured is the UI thread's CPU time per
// tick (everything the loop does while the tick is under way, so an upper bound; the loop
// sleeps until the answer wakes it), split into the read up to the published sample and the
// overlay's redraw, and the tick's wall time.
//
//   BM_StatsTickOnALiveCall   goal: UI-loop CPU time under 1 ms per tick
#include <gst/gst.h>

#include <chrono>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "features/calls/call_stats_collector.h"
#include "features/calls/call_stats_overlay.h"
#include "plugins/webrtc/webrtc_plugin.h"

namespace {

using engine::ValueMap;
using namespace core::rtc;
constexpr int kTicks = 200;
constexpr int kNapMicros = 200;

// Runs the loop until `done`, in short naps between rounds (as the tests' loop does): a
// blocking iteration was seen to sleep through the call's setting up.
bool waitFor(const std::function<bool()>& done,
             std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(kNapMicros);
  }
  return done();
}

// Sleeps in the loop until `done`: the tick's answer wakes it, so what a tick costs the UI
// thread is not mixed with rounds of polling. A slow beat keeps a lost answer from hanging.
bool sleepUntil(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  return done();
}

void BM_StatsTickOnALiveCall(benchmark::State& state) {
  g_setenv("LARKBAY_MEDIA_CAPTURE_SOURCE", "test", TRUE);
  g_setenv("LARKBAY_AUDIO_OUTPUT", "none", TRUE);
  g_setenv("LARKBAY_ICE_LOCAL_ADDRESSES", "127.0.0.1", TRUE);
  auto messenger = engine::Messenger::create();
  plugins::WebRtcPlugin plugin(messenger);
  core::setPlatformMessenger(messenger);
  core::blockOn(configureEngine());
  auto media = core::blockOn(getUserMedia(ValueMap{
      {"audio", true}, {"video", ValueMap{{"width", 640}, {"height", 480}, {"frameRate", 30}}}}));
  auto caller = core::blockOn(PeerConnection::create(ValueMap{}));
  auto callee = core::blockOn(PeerConnection::create(ValueMap{}));
  std::string connected;
  std::vector<core::Subscription> subs;
  subs.push_back(
      caller->onIceCandidate([&](const IceCandidate& c) { callee->addCandidate(c).detach(); }));
  subs.push_back(
      callee->onIceCandidate([&](const IceCandidate& c) { caller->addCandidate(c).detach(); }));
  subs.push_back(callee->onState("connectionState", [&](const std::string& s) { connected = s; }));
  for (auto& t : media->tracks()) core::blockOn(caller->addTrack(t, media));
  auto offer = core::blockOn(caller->createOffer());
  core::blockOn(caller->setLocalDescription(offer));
  core::blockOn(callee->setRemoteDescription(offer));
  auto answer = core::blockOn(callee->createAnswer());
  core::blockOn(callee->setLocalDescription(answer));
  core::blockOn(caller->setRemoteDescription(answer));
  if (!waitFor([&] { return connected == "connected"; })) {
    state.SkipWithError("the call did not connect");
    return;
  }
  calls::CallStatsCollector::instance().setConnection(caller);
  Gtk::Window window;
  window.add(*Gtk::make_managed<calls::CallStatsOverlay>());
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 400, 500);
  std::size_t samples = 0;
  core::Subscription sub =
      calls::CallStatsDeriver::instance().listen([&](const calls::CallStatsView&) { ++samples; });
  waitFor([] { return false; }, std::chrono::seconds(2));  // media flows

  const guint beat = g_timeout_add(
      100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  std::vector<double> wall, cpu;
  double readMs = 0, redrawMs = 0;  // the tick to its sample, and the overlay's redraw
  std::size_t reports = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTicks; ++i) {
      const std::size_t before = samples;
      const double c0 = benchsupport::threadCpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      calls::callStatsTick().detach();
      sleepUntil([&] { return samples > before; });
      const double c1 = benchsupport::threadCpuMs();
      benchsupport::frame(window, surface);
      const double c2 = benchsupport::threadCpuMs();
      cpu.push_back(c2 - c0);
      readMs += c1 - c0;
      redrawMs += c2 - c1;
      wall.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  g_source_remove(beat);
  reports = core::blockOn(caller->getStats()).size();
  benchsupport::reportFrames(state, wall, 0);
  benchsupport::reportCpu(state, cpu);
  state.counters["cpu_read_mean_ms"] = readMs / static_cast<double>(cpu.size());
  state.counters["cpu_redraw_mean_ms"] = redrawMs / static_cast<double>(cpu.size());
  state.counters["reports_per_tick"] = static_cast<double>(reports);
  state.counters["load"] = benchsupport::loadAverage();
  calls::CallStatsCollector::instance().setConnection(nullptr);
  core::blockOn(caller->close());
  core::blockOn(callee->close());
  core::blockOn(media->dispose());
  core::setPlatformMessenger(nullptr);
}

BENCHMARK(BM_StatsTickOnALiveCall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  gst_init(&argc, &argv);
  return benchsupport::runBenchmarks(argc, argv);
}
