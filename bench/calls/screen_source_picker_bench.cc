// The screen source picker with 30 windows: a refresh (the engine's answer with 30 sources
// and 320x180 PNG thumbnails) turned into tiles on the UI loop and drawn, then an update in
// which every thumbnail changed. The enumeration and the grabs are the engine's, on its
// worker thread; here the engine channel answers with pictures of that kind at once, so
// what is measured is the UI loop's part: thread CPU and wall time per refresh and per
// update, and the memory the open picker holds.
//
//   BM_RefreshThirtyWindows   goal: UI-loop time under 5 ms per refresh
#include <gdkmm/pixbuf.h>

#include <chrono>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "engine/method_channel.h"
#include "features/calls/screen_source_picker.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
constexpr int kWindows = 30;
constexpr int kRounds = 40;

// A desktop-like 320x180 picture (gradients and text-like noise), PNG-encoded.
engine::Bytes thumbnail(int seed) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 320, 180);
  guint8* px = pixbuf->get_pixels();
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      guint8* p = px + y * pixbuf->get_rowstride() + x * 3;
      const bool ink = ((x * 7 + y * 13 + seed * 31) % 17) < 3 && (y / 12) % 2 == 0;
      p[0] = ink ? 20 : static_cast<guint8>(200 + (x + seed) % 55);
      p[1] = ink ? 20 : static_cast<guint8>(210 + y % 45);
      p[2] = ink ? 20 : 240;
    }
  }
  gchar* data = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &data, &size, "png", nullptr, "compression", "1",
                            nullptr);
  engine::Bytes out(reinterpret_cast<std::uint8_t*>(data),
                    reinterpret_cast<std::uint8_t*>(data) + size);
  g_free(data);
  return out;
}

void BM_RefreshThirtyWindows(benchmark::State& state) {
  auto messenger = engine::Messenger::create();
  core::setPlatformMessenger(messenger);
  engine::MethodChannel channel(messenger, core::rtc::kWebRtcChannel, engine::Side::Platform);
  int round = 0;
  std::vector<engine::Bytes> pictures[2];
  for (int i = 0; i < kWindows; ++i) {
    pictures[0].push_back(thumbnail(i));
    pictures[1].push_back(thumbnail(i + 100));
  }
  channel.setMethodCallHandler(
      [&](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method != "getDesktopSources") return r->success();
        ValueList list;
        for (int i = 0; i < kWindows; ++i) {
          list.push_back(ValueMap{{"id", "window:" + std::to_string(1000 + i)},
                                  {"name", "窗口 " + std::to_string(i) + " — 文档编辑"},
                                  {"type", "window"},
                                  {"thumbnail", pictures[round % 2][i]}});
        }
        r->success(Value(std::move(list)));
      });
  Gtk::Window window;
  window.set_default_size(1040, 720);
  auto* page = Gtk::make_managed<Gtk::Box>();
  window.add(*page);
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 1040, 720);
  benchsupport::frame(window, surface);
  const double rssBefore = benchsupport::rssMb();
  auto route = calls::openScreenSourcePicker(*page, {}, {});
  benchsupport::frame(window, surface);
  std::function<calls::ScreenSourcePicker*(Gtk::Widget*)> find = [&](Gtk::Widget* w) {
    if (auto* p = dynamic_cast<calls::ScreenSourcePicker*>(w)) return p;
    calls::ScreenSourcePicker* found = nullptr;
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      for (Gtk::Widget* child : c->get_children()) {
        if (!found) found = find(child);
      }
    }
    return found;
  };
  calls::ScreenSourcePicker* picker = find(route->content());
  if (!picker) {
    state.SkipWithError("no picker");
    return;
  }
  picker->tabs().select(1);
  auto refresh = [&] {
    const double c0 = benchsupport::threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    bool done = false;
    auto task = [&]() -> core::Task<void> {
      co_await picker->refreshDesktopSources();
      done = true;
    };
    task().detach();
    while (!done) g_main_context_iteration(nullptr, TRUE);
    benchsupport::frame(window, surface);
    return std::pair{
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
        benchsupport::threadCpuMs() - c0};
  };
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    for (; round < kRounds; ++round) {
      auto [w, c] = refresh();
      wall.push_back(w);
      cpu.push_back(c);
    }
  }
  benchsupport::reportFrames(state, wall, rssBefore);
  benchsupport::reportCpu(state, cpu);
  state.counters["tiles"] = static_cast<double>(picker->tiles(1).size());
  state.counters["load"] = benchsupport::loadAverage();
  route->pop();
  benchsupport::frame(window, surface);
  core::setPlatformMessenger(nullptr);
}

BENCHMARK(BM_RefreshThirtyWindows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
