// The sticker pack dialogs at their sizes: an editor of a full pack (200 stickers) and the
// manager of 50 packs, against a local stand-in (API, object store, image CDN).
//
//   BM_EditorFirstFrame    open the editor of a 200-sticker pack and draw its first frame;
//                          then let the pictures load: image_requests counts what the CDN was
//                          asked for (only the cells on screen and the list's margin)
//   BM_ManagerFirstFrame   the same for the manager with 50 packs (covers)
//   BM_AddFiftyFiles       50 files of 1.5 MB added one after the other (digest, upload,
//                          add-sticker); rss_growth_mb is what the client keeps afterwards
//
// Run under Xvfb, with the assets of the source tree:
//   LARKBAY_ASSET_DIR=assets xvfb-run -a build/bench/composer_sticker_packs_bench
#include <benchmark/benchmark.h>
#include <cairomm/surface.h>
#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "bench/support/cdn_pictures.h"
#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/imagecache/image_cache.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/composer/stickers/sticker_add.h"
#include "features/composer/stickers/sticker_install.h"
#include "features/composer/stickers/sticker_packs.h"
#include "features/composer/stickers/views/sticker_pack_editor_dialog.h"
#include "features/composer/stickers/views/sticker_pack_manager_dialog.h"
#include "features/files/object_store_region.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_stickers.h"
#include "ui/dialogs/dialog_host.h"

namespace {

constexpr char kBenchUser[] = "u-bench";
constexpr int kFullPack = 200;
constexpr int kManagerPacks = 50;
constexpr int kAddedFiles = 50;
constexpr std::size_t kAddedFileBytes = 1536 * 1024;
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 760;

struct StickerWorld {
  standin::StandinService service;
  standin::StandinObjectStore store{service,
                                    standin::StandinObjectStore::Options{.keepBytes = false}};
  standin::StickerStandin stickers{service, nullptr, kBenchUser};
  std::set<std::string> imagePaths;
  std::string dir;
  std::int64_t fullPack = 0;
  std::int64_t addPack = 0;

  StickerWorld() {
    core::Settings s = core::settings();
    s.chatApiBase = service.baseUrl();
    s.imageCdnBase = service.baseUrl() + "cdn/image/";
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store.regionHost();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::resetCdnBases();
    files::clearRegionCache();
    gchar* tmp = g_dir_make_tmp("larkbay-sticker-bench-XXXXXX", nullptr);
    dir = tmp;
    g_free(tmp);
    core::ImageCacheOptions o;
    o.directory = dir + "/cache";
    core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(o));
    store.serveTokenEndpoints();
    store.acceptAnyKey();
    core::saveSessionToken("bench-token");
    core::currentUser.set_userid(kBenchUser);
    service.onPrefix("GET", "cdn/image/", [this](const standin::RecordedRequest& r) {
      imagePaths.insert(r.path);
      return standin::Reply{200, "image/png",
                            benchsupport::benchPng(static_cast<int>(imagePaths.size()))};
    });
    for (int i = 0; i < kManagerPacks - 2; ++i) {
      stickers.addPackOf("表情包 " + std::to_string(i), kBenchUser, 3 + i % 5,
                         "sticker/pack" + std::to_string(i) + "-");
    }
    fullPack = stickers.addPackOf("满的包", kBenchUser, kFullPack, "sticker/full-");
    addPack = stickers.addPackOf("添加用", kBenchUser, 0);
    core::blockOn(app::appContainer().get(composer::stickerPackListProvider)->reloadStickerPacks());
  }
};

StickerWorld& world() {
  static StickerWorld w;
  return w;
}

template <typename Open>
void firstFrame(benchmark::State& state, Open&& open) {
  StickerWorld& w = world();
  Gtk::Window window;
  window.set_default_size(kWindowWidth, kWindowHeight);
  auto* ground = Gtk::make_managed<Gtk::Box>();
  window.add(*ground);
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWindowWidth, kWindowHeight);
  benchsupport::frame(window, surface);
  std::vector<double> frames;
  for (auto _ : state) {
    w.imagePaths.clear();
    std::shared_ptr<ui::DialogRoute> route;
    frames.push_back(benchsupport::timedFrame(window, surface, [&] { route = open(*ground); }));
    state.PauseTiming();
    benchsupport::settlePictures(w.imagePaths);
    // The first round is the cold one: later rounds find the pictures decoded.
    if (frames.size() == 1) {
      state.counters["image_requests"] = static_cast<double>(w.imagePaths.size());
    }
    route->pop();
    benchsupport::pump();
    state.ResumeTiming();
  }
  benchsupport::reportFrames(state, frames, benchsupport::rssMb());
}

void BM_EditorFirstFrame(benchmark::State& state) {
  const std::int64_t pack = world().fullPack;
  firstFrame(state, [pack](Gtk::Widget& w) { return composer::openStickerPackEditor(w, pack); });
}
BENCHMARK(BM_EditorFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ManagerFirstFrame(benchmark::State& state) {
  firstFrame(state, [](Gtk::Widget& w) { return composer::openStickerPackManager(w); });
}
BENCHMARK(BM_ManagerFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_AddFiftyFiles(benchmark::State& state) {
  StickerWorld& w = world();
  std::vector<composer::PickedItem> items;
  for (int i = 0; i < kAddedFiles; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    name += ".png";
    const std::string path = w.dir + "/" + name;
    std::string bytes(kAddedFileBytes, '\0');
    for (std::size_t k = 0; k < bytes.size(); k += 4096) bytes[k] = static_cast<char>(i + k);
    std::ofstream(path, std::ios::binary) << bytes;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    items.push_back({name, uri, 0});
    g_free(uri);
  }
  // One warm-up file, so that the first upload's set-up is not counted as growth. The
  // stand-in's request log holds every upload's body: it is emptied before each reading, and
  // freed heap goes back to the system, so that what is left is what the client keeps.
  core::blockOn(composer::addStickerFiles({items.front()}, w.addPack));
  w.service.clearRequests();
  malloc_trim(0);
  const double before = benchsupport::rssMb();
  composer::AddStickersOutcome outcome;
  for (auto _ : state) outcome = core::blockOn(composer::addStickerFiles(items, w.addPack));
  w.service.clearRequests();
  malloc_trim(0);
  state.counters["added"] = outcome.successCount;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_growth_mb"] = benchsupport::rssMb() - before;
  state.counters["peak_rss_mb"] = benchsupport::peakRssMb();
}
BENCHMARK(BM_AddFiftyFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  composer::installStickerPacks();  // as start-up does: the dialogs' styles come in before the
                                    // stylesheet is loaded
  return benchsupport::runBenchmarks(argc, argv);
}
