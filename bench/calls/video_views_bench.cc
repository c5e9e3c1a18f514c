// Call video in the UI: the engine's test camera drawn in VideoViews through its renderers,
// which convert and scale each frame in their own pipelines and write it into images the
// view lends, so the UI loop copies no frame itself. The UI loop's time per drawn frame (wall and thread CPU) is what is measured:
// once as the frame timing of bench/support draws the window into an image, and once as
// the loop paints it on the display by itself (loop_cpu_per_paint_ms).
//
//   BM_OneView720p       one 1280x720 view of a 720p30 track
//   BM_SixteenViews360p  sixteen 320x180 tiles of 360p30 tracks of one camera
#include <gst/gst.h>
#include <gtkmm/grid.h>

#include <chrono>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "bench/support/webrtc_engine.h"
#include "ui/images/video_view.h"

namespace {

using engine::Value;
using engine::ValueMap;
constexpr auto kMeasured = std::chrono::seconds(5);

void runViews(benchmark::State& state, int views, int columns, int trackWidth, int trackHeight,
              int viewWidth, int viewHeight) {
  benchsupport::WebRtcEngine e;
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

  // The loop alone, as the application runs it: the frame clock paints the window on the
  // display, nothing else draws. All the UI thread's CPU time over the paints it made.
  int paints = 0;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  const gulong counting = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*static_cast<int*>(n); }),
      &paints);
  const double loopCpu0 = benchsupport::threadCpuMs();
  const auto loopEnd = std::chrono::steady_clock::now() + kMeasured;
  while (std::chrono::steady_clock::now() < loopEnd) g_main_context_iteration(nullptr, TRUE);
  const double loopCpu = benchsupport::threadCpuMs() - loopCpu0;
  g_signal_handler_disconnect(clock, counting);
  state.counters["loop_paints"] = paints;
  state.counters["loop_cpu_per_paint_ms"] = paints ? loopCpu / paints : 0.0;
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
