// Call video in the UI: the engine's test camera drawn in VideoViews through its renderers,
// which convert and scale each frame in their own pipelines so the UI loop only copies
// pixels. The UI loop's time per drawn frame (wall and thread CPU) is what is measured.
//
//   BM_OneView720p       one 1280x720 view of a 720p30 track
//   BM_SixteenViews360p  sixteen 320x180 tiles of 360p30 tracks of one camera
#include <gst/gst.h>
#include <gtkmm/grid.h>

#include <chrono>
#include <optional>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "engine/method_channel.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "ui/images/video_view.h"

namespace {

using engine::Value;
using engine::ValueMap;
constexpr auto kMeasured = std::chrono::seconds(5);

struct Engine {
  std::shared_ptr<engine::Messenger> messenger = engine::Messenger::create();
  plugins::WebRtcPlugin plugin{messenger};
  engine::MethodChannel channel{messenger, plugins::kWebRtcChannel};

  Value call(const std::string& method, ValueMap args = {}) {
    std::optional<engine::MethodResult> result;
    channel.invokeMethod(method, Value(std::move(args)),
                         [&](engine::MethodResult r) { result = std::move(r); });
    while (!result) g_main_context_iteration(nullptr, TRUE);
    return result->value();
  }
};

void runViews(benchmark::State& state, int views, int columns, int trackWidth, int trackHeight,
              int viewWidth, int viewHeight) {
  Engine e;
  e.call("configure", {{"mediaCaptureSource", "test"}});
  Gtk::Window window;
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  window.add(*grid);
  std::vector<ui::VideoView*> shown;
  std::vector<std::int64_t> textures;
  for (int i = 0; i < views; ++i) {
    Value stream = e.call("getUserMedia",
                          {{"constraints", ValueMap{{"video", ValueMap{{"width", trackWidth},
                                                                      {"height", trackHeight},
                                                                      {"frameRate", 30}}}}}});
    const std::int64_t texture = e.call("createVideoRenderer")["textureId"].asInt();
    e.call("videoRendererSetSource", {{"textureId", texture},
                                      {"trackId", stream["tracks"].asList().at(0)["id"]}});
    auto* view = Gtk::make_managed<ui::VideoView>(texture);
    view->set_size_request(viewWidth, viewHeight);
    view->setDrawnSizeListener([&e, texture](int w, int h) {
      e.channel.invokeMethod("videoRendererSetSize", Value(ValueMap{{"textureId", texture},
                                                                    {"width", w},
                                                                    {"height", h},
                                                                    {"fit", "cover"}}));
    });
    grid->attach(*view, i % columns, i / columns);
    shown.push_back(view);
    textures.push_back(texture);
  }
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, viewWidth * columns,
                                             viewHeight * ((views + columns - 1) / columns));
  // Warm up: the pipelines start and the first frames arrive.
  const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < warm) g_main_context_iteration(nullptr, TRUE);

  std::vector<double> wall, cpu;
  std::uint64_t drawnBefore = 0;
  for (auto* v : shown) drawnBefore += v->framesDrawn();
  const double rssBefore = benchsupport::rssMb();
  for (auto _ : state) benchsupport::timeVideoFrames(window, surface, kMeasured, wall, cpu);
  std::uint64_t drawn = 0;
  for (auto* v : shown) drawn += v->framesDrawn();
  benchsupport::reportFrames(state, wall, rssBefore);
  benchsupport::reportCpu(state, cpu);
  state.counters["view_fps"] =
      static_cast<double>(drawn - drawnBefore) / views / std::chrono::duration<double>(kMeasured).count();
  state.counters["load"] = benchsupport::loadAverage();
  for (std::int64_t t : textures) e.call("videoRendererDispose", {{"textureId", t}});
}

void BM_OneView720p(benchmark::State& state) { runViews(state, 1, 1, 1280, 720, 1280, 720); }
void BM_SixteenViews360p(benchmark::State& state) { runViews(state, 16, 4, 640, 360, 320, 180); }

BENCHMARK(BM_OneView720p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SixteenViews360p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  gst_init(&argc, &argv);
  return benchsupport::runBenchmarks(argc, argv);
}
