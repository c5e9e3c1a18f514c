// The expression panel at its largest: 300 own stickers and 20 packs of 200 stickers,
// against a local stand-in (API, image CDN).
//
//   BM_PanelFirstFrame     open the panel on a chat and draw its first frame (emoji page)
//   BM_CustomPageFirstFrame / BM_PackPageFirstFrame
//                          switch to the own stickers or the last pack and draw the frame;
//                          image_requests counts what the CDN was asked for once the
//                          pictures settled (the visible cells and the list's margin only)
//   BM_IdleWithPointerOutside
//                          the open panel on a pack page, pictures loaded, pointer outside:
//                          the UI thread's CPU time over one second
//
// Run under Xvfb, with the assets of the source tree:
//   LARKBAY_ASSET_DIR=assets xvfb-run -a build/bench/composer_expression_panel_bench
#include <benchmark/benchmark.h>
#include <cairomm/surface.h>
#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "bench/support/cdn_pictures.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/imagecache/image_cache.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/composer/stickers/custom_stickers.h"
#include "features/composer/stickers/sticker_install.h"
#include "features/composer/stickers/sticker_packs.h"
#include "features/composer/views/expression_grid.h"
#include "features/composer/views/expression_panel.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_expressions.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_stickers.h"
#include "ui/common/discard.h"

namespace {

constexpr char kPanelBenchUser[] = "u-bench";
constexpr int kOwnStickers = 300;
constexpr int kPacks = 20;
constexpr int kPackStickers = 200;
constexpr int kPanelWindowWidth = 900;
constexpr int kPanelWindowHeight = 700;

struct PanelWorld {
  standin::StandinService service;
  standin::StickerStandin stickers{service, nullptr, kPanelBenchUser};
  standin::ExpressionsStandin expressions{service};
  std::unique_ptr<standin::ConversationsStandin> conversations;
  // Distinct image paths asked for since the last clear. Being a set, it counts a picture
  // requested twice once.
  std::set<std::string> imagePaths;
  std::string dir;

  PanelWorld() {
    core::Settings s = core::settings();
    s.chatApiBase = service.baseUrl();
    // The path after the base URL must match the prefix handled below, or picture requests would
    // miss that handler.
    s.imageCdnBase = service.baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::resetCdnBases();
    // A new directory for each run, so the image cache starts out empty on disk. GLib allocates
    // the name, which is copied before being freed.
    gchar* tmp = g_dir_make_tmp("larkbay-panel-bench-XXXXXX", nullptr);
    dir = tmp;
    g_free(tmp);
    core::ImageCacheOptions o;
    o.directory = dir + "/cache";
    core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(o));
    core::saveSessionToken("bench-token");
    core::currentUser.set_userid(kPanelBenchUser);
    service.onPrefix("GET", "cdn/image/", [this](const standin::RecordedRequest& r) {
      // The path goes in before the size is read, so the first picture is made from 1, the second
      // from 2. A repeated path adds nothing and uses the current size.
      imagePaths.insert(r.path);
      return standin::Reply{200, "image/png",
                            benchsupport::benchPng(static_cast<int>(imagePaths.size()))};
    });
    std::vector<standin::OwnExpression> own;
    for (int i = 0; i < kOwnStickers; ++i) {
      own.push_back({1000 + i, "expression/own-" + std::to_string(i) + ".png"});
    }
    expressions.setOwn(std::move(own));
    // 20 packs of 200 make 4,000 stickers. The prefix holds the pack number, which keeps image
    // paths of different packs apart.
    for (int i = 0; i < kPacks; ++i) {
      stickers.addPackOf("表情包 " + std::to_string(i), kPanelBenchUser, kPackStickers,
                         "sticker/pack" + std::to_string(i) + "-");
    }
    conversations = std::make_unique<standin::ConversationsStandin>(
        service, std::vector<standin::ConversationEntry>{
                     standin::conversationEntry("p1", proto::CT_P2P, "小红", "你好")});
    // Waits for the reload to finish, because findRow can only find "p1" once the list holds it.
    // The row then becomes the current chat.
    auto& c = app::appContainer();
    core::blockOn(c.get(conversations::conversationListProvider)->reloadConversations());
    c.get(conversations::currentChatProvider)
        ->setState(c.get(conversations::conversationListProvider)->findRow("p1"));
  }
};

// Built on first use and shared from then on, so the settings and the image cache are set up once
// for all benchmarks.
PanelWorld& panelWorld() {
  static PanelWorld w;
  return w;
}

struct PanelWindow {
  Gtk::Window window;
  Gtk::Box* ground = nullptr;
  Cairo::RefPtr<Cairo::ImageSurface> surface =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kPanelWindowWidth, kPanelWindowHeight);
  PanelWindow() {
    window.set_default_size(kPanelWindowWidth, kPanelWindowHeight);
    ground = Gtk::make_managed<Gtk::Box>();
    window.add(*ground);
    window.show_all();
    // Draws the empty window once, so its own first layout does not count towards the panel's
    // first frame.
    benchsupport::frame(window, surface);
  }
  // The panel is managed, so the box owns it; the returned pointer is good only until close().
  composer::ExpressionPanel* open() {
    auto* panel = Gtk::make_managed<composer::ExpressionPanel>(app::appContainer(), [] {});
    // At its natural height, as the popover shows it.
    panel->set_valign(Gtk::ALIGN_START);
    ground->pack_start(*panel, Gtk::PACK_SHRINK);
    panel->show();
    return panel;
  }
  // Pumps after discarding the panel, so that work left in the main loop does not run into the
  // next measurement.
  void close(composer::ExpressionPanel* panel) {
    ui::discardChild(*ground, *panel);
    benchsupport::pump();
  }
};

void BM_PanelFirstFrame(benchmark::State& state) {
  PanelWorld& w = panelWorld();
  PanelWindow win;
  std::vector<double> frames;
  for (auto _ : state) {
    composer::ExpressionPanel* panel = nullptr;
    // The panel is created inside the timed action, so building it counts along with drawing it.
    frames.push_back(
        benchsupport::timedFrame(win.window, win.surface, [&] { panel = win.open(); }));
    // Loading pictures and closing are kept out of the benchmark's own time. The frame figures
    // come from timedFrame and do not depend on the pause.
    state.PauseTiming();
    benchsupport::settlePictures(w.imagePaths);
    win.close(panel);
    state.ResumeTiming();
  }
  benchsupport::reportFrames(state, frames, benchsupport::rssMb());
  state.counters["load_average"] = benchsupport::loadAverage();
}
BENCHMARK(BM_PanelFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

// Measures the switch to a page of an already open panel: the last pack if `pack` is set,
// otherwise the own stickers.
void pageFirstFrame(benchmark::State& state, bool pack) {
  PanelWorld& w = panelWorld();
  PanelWindow win;
  std::vector<double> frames;
  for (auto _ : state) {
    state.PauseTiming();
    composer::ExpressionPanel* panel = win.open();
    benchsupport::settlePictures(w.imagePaths);  // the opening reloads
    // Must come after the pictures have settled, or requests from opening the panel would be
    // counted as the page's.
    w.imagePaths.clear();
    state.ResumeTiming();
    // The own stickers are at index 1 and the last pack is the last tab, so a count of 22 would
    // give 21.
    const int tab = pack ? panel->tabCount() - 1 : 1;
    frames.push_back(
        benchsupport::timedFrame(win.window, win.surface, [&] { panel->selectTab(tab); }));
    state.PauseTiming();
    benchsupport::settlePictures(w.imagePaths);
    // Counted on the first pass only, since later passes show the same page again and may find its
    // pictures in the cache.
    if (frames.size() == 1) {
      state.counters["image_requests"] = static_cast<double>(w.imagePaths.size());
      state.counters["tabs"] = panel->tabCount();
      // The last pack in the list's state belongs to the last tab, so its id finds the grid just
      // shown.
      composer::ExpressionGrid* grid =
          pack ? panel->packGrid(
                     app::appContainer().get(composer::stickerPackListProvider)->state().back().id)
               : panel->customGrid();
      // -1 means there was no grid, as distinct from a grid with 0 bound cells.
      state.counters["bound_cells"] = grid ? grid->boundCells() : -1;
      state.counters["grid_height"] = grid ? grid->get_allocated_height() : -1;
    }
    win.close(panel);
    state.ResumeTiming();
  }
  benchsupport::reportFrames(state, frames, benchsupport::rssMb());
  state.counters["load_average"] = benchsupport::loadAverage();
}

void BM_CustomPageFirstFrame(benchmark::State& state) { pageFirstFrame(state, false); }
BENCHMARK(BM_CustomPageFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PackPageFirstFrame(benchmark::State& state) { pageFirstFrame(state, true); }
BENCHMARK(BM_PackPageFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdleWithPointerOutside(benchmark::State& state) {
  PanelWorld& w = panelWorld();
  PanelWindow win;
  composer::ExpressionPanel* panel = win.open();
  benchsupport::settlePictures(w.imagePaths);
  panel->selectTab(panel->tabCount() - 1);
  benchsupport::frame(win.window, win.surface);
  // Settled a second time because the switch to the pack page asks for pictures of its own, whose
  // loading must not count as idle work.
  benchsupport::settlePictures(w.imagePaths);
  double idleCpu = 0;
  for (auto _ : state) {
    // CPU time of this thread, so the sleeps below add next to nothing. A result of 5 ms over the
    // second would be 0.5% of one core.
    const double start = benchsupport::threadCpuMs();
    const gint64 until = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (g_get_monotonic_time() < until) {
      benchsupport::pump();
      // Sleeping 10 ms between pumps limits the loop to about 100 rounds a second, so the polling
      // itself stays a small part of the figure.
      g_usleep(10000);
    }
    idleCpu = benchsupport::threadCpuMs() - start;
  }
  state.counters["idle_cpu_ms_per_s"] = idleCpu;
  state.counters["load_average"] = benchsupport::loadAverage();
  win.close(panel);
}
BENCHMARK(BM_IdleWithPointerOutside)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  // Runs before any benchmark calls panelWorld(), and so before the app container is first used
  // there.
  composer::installStickerPacks();
  return benchsupport::runBenchmarks(argc, argv);
}
