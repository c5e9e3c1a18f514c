// The in-call page of a video call: both of its videos fed by the engine's test camera at
// 720p30 through their renderers, in a 1280x720 window. The UI loop's time per drawn frame
// (wall and thread CPU) is what is measured; the goal is a p99 under 8 ms.
#include <gst/gst.h>

#include <chrono>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "engine/method_channel.h"
#include "features/calls/in_call_page.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "ui/images/video_view.h"

namespace {

using engine::Value;
using engine::ValueMap;
// At 30 frames a second this window holds about 150 frames per video, so a p99 rests on the
// slowest few.
constexpr auto kMeasured = std::chrono::seconds(5);
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Blocks on each step in turn, so the renderer is initialized before it gets its source. The
// stream must hold at least one video track, since front() on an empty list is undefined.
calls::RendererPtr rendererOf(const calls::StreamPtr& stream) {
  auto renderer = std::make_shared<core::rtc::VideoRenderer>();
  core::blockOn(renderer->initialize());
  core::blockOn(renderer->setSource(stream->tracksOf(calls::kMediaVideo).front()));
  return renderer;
}

void BM_InCallPage720p(benchmark::State& state) {
  auto messenger = engine::Messenger::create();
  // Declared after the messenger it is built on, so it is destroyed first when the function
  // returns.
  plugins::WebRtcPlugin plugin{messenger};
  core::setPlatformMessenger(messenger);
  core::Settings s = core::settings();
  // Set before the engine is configured and before either capture is opened.
  s.mediaCaptureSource = "test";
  core::setSettings(s);
  core::blockOn(core::rtc::configureEngine());
  core::currentUser.set_userid("bench-user");
  calls::ensurePeerSessionManager();

  const Value camera = ValueMap{
      {"video", ValueMap{{"width", kWidth}, {"height", kHeight}, {"frameRate", 30}}}};
  auto localStream = core::blockOn(core::rtc::getUserMedia(camera));
  // A second local capture stands in for the other party's video.
  auto remoteStream = core::blockOn(core::rtc::getUserMedia(camera));
  calls::InCallArgs args;
  args.roomId = "bench-room";
  args.isVideo = true;
  args.localRenderer = rendererOf(localStream);
  args.remoteRenderer = rendererOf(remoteStream);

  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  auto* page = Gtk::make_managed<calls::InCallPage>(args);
  window.add(*page);
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
  const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < warm) g_main_context_iteration(nullptr, TRUE);

  std::vector<double> wall, cpu;
  // Read after the warm-up, so the baseline already includes the page, streams and renderers.
  const double rssBefore = benchsupport::rssMb();
  for (auto _ : state) benchsupport::timeVideoFrames(window, surface, kMeasured, wall, cpu);
  benchsupport::reportFrames(state, wall, rssBefore);
  benchsupport::reportCpu(state, cpu);
  state.counters["load"] = benchsupport::loadAverage();
  // Teardown runs from consumer to source: the page leaves the window, then the renderers go, then
  // the streams that fed them.
  window.remove();
  core::blockOn(args.localRenderer->dispose());
  core::blockOn(args.remoteRenderer->dispose());
  core::blockOn(localStream->dispose());
  core::blockOn(remoteStream->dispose());
}

// One iteration spans the whole of kMeasured, so the per-frame figures come from the wall and cpu
// vectors, not from the iteration time.
BENCHMARK(BM_InCallPage720p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  // Takes GStreamer's own options out of argv before the benchmark runner reads the rest.
  gst_init(&argc, &argv);
  return benchsupport::runBenchmarks(argc, argv);
}
