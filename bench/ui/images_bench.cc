// Avatars at scale: 2,000 distinct pictures from a local stand-in CDN.
//
//   BM_DecodeAndCache/cold     download, store, decode at 80x80 (a 40 px avatar at scale 2)
//   BM_DecodeAndCache/disk     a fresh process view of the same cache: disk reads and decoding
//   BM_DecodeAndCache/memory   everything already decoded: the in-memory path
//   BM_ScrollAvatarList        a recycled list of avatar rows scrolled over all 2,000 rows,
//                              first while the pictures load, then again with them cached;
//                              reports the mean and the 95th-percentile frame time
//
// Counters: requests (HTTP requests the CDN saw), rss_mb (resident memory after the run),
// decoded_mb (bytes held by the decoded-image cache). Run under Xvfb:
//   xvfb-run -a build-ui-rel/bench/ui_images_bench
#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/async/worker.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/imagecache/image_cache.h"
#include "tests/support/standin_service.h"
#include "ui/avatar/avatar.h"
#include "ui/images/image_decode.h"
#include "ui/images/memory_cache.h"
#include "ui/images/network_image_view.h"

namespace {

constexpr int kAvatars = 2000;
constexpr int kSourceSide = 160;
constexpr int kAvatarSize = 40;
constexpr int kDecodeSide = 80;
constexpr int kRowHeight = 56;
constexpr int kViewportHeight = 720;
constexpr int kVisibleRows = kViewportHeight / kRowHeight + 2;  // plus a margin
constexpr int kScrollStep = 3 * kRowHeight;                     // pixels per frame
constexpr auto kFrame = std::chrono::microseconds(16667);       // 60 frames a second

std::string png(int seed) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kSourceSide, kSourceSide);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb((seed % 255) / 255.0, ((seed * 7) % 255) / 255.0, ((seed * 13) % 255) / 255.0);
  cr->paint();
  cr->set_source_rgb(1, 1, 1);
  cr->arc(kSourceSide / 2.0, kSourceSide / 2.0, kSourceSide / 4.0 + seed % 20, 0, 6.28);
  cr->fill();
  std::string out;
  surface->write_to_png_stream([&out](const unsigned char* d, unsigned int n) {
    out.append(reinterpret_cast<const char*>(d), n);
    return CAIRO_STATUS_SUCCESS;
  });
  return out;
}

double rssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void pump() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// The CDN, the settings pointing at it and a cache folder, shared by all benchmarks.
struct World {
  standin::StandinService cdn;
  std::string cacheDir;
  std::vector<std::string> urls;

  World() {
    core::Settings s = core::settings();
    s.webSiteOrigin = "https://www.larkbay.bench";
    s.imageCdnBase = cdn.baseUrl();
    core::setSettings(s);
    core::resetCdnBases();
    gchar* dir = g_dir_make_tmp("larkbay-bench-XXXXXX", nullptr);
    cacheDir = std::string(dir) + "/cache";
    g_free(dir);
    for (int i = 0; i < kAvatars; ++i) {
      const std::string path = "avatar/" + std::to_string(i) + ".png";
      cdn.onBytes("GET", path, png(i), "image/png");
      urls.push_back(cdn.baseUrl() + path);
    }
  }
  std::shared_ptr<core::ImageCacheManager> freshManager(bool emptyFolder) {
    if (emptyFolder) {
      const std::string cmd = "rm -rf '" + cacheDir + "'";
      if (std::system(cmd.c_str()) != 0) return nullptr;
    }
    core::ImageCacheOptions o;
    o.directory = cacheDir;
    auto m = std::make_shared<core::ImageCacheManager>(o);
    core::setImageCacheManager(m);
    return m;
  }
};

World& world() {
  static World w;
  return w;
}

core::Task<void> loadOne(std::shared_ptr<core::ImageCacheManager> cache, std::string url,
                         int* done) {
  const std::string key = ui::DecodedImageCache::keyFor(url, kDecodeSide, kDecodeSide);
  if (!ui::decodedImageCache().get(key)) {
    auto fetch = cache->getFile(core::FileRequest{url});
    core::CachedFile file = co_await std::move(fetch);
    auto decode = [path = file.path] {
      return ui::decodeImageFile(path, kDecodeSide, kDecodeSide);
    };
    ui::DecodedImage image = co_await core::runOnWorker(std::move(decode));
    ui::decodedImageCache().put(key, std::move(image));
  }
  ++*done;
}

void BM_DecodeAndCache(benchmark::State& state) {
  World& w = world();
  const int mode = static_cast<int>(state.range(0));  // 0 cold, 1 disk, 2 memory
  std::int64_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = w.freshManager(mode == 0);
    if (mode != 2) ui::decodedImageCache().clear();
    if (mode == 2) {  // warm everything up first
      int warm = 0;
      std::vector<core::LaunchedTask<void>> runs;
      for (const auto& u : w.urls) runs.push_back(core::launch(loadOne(cache, u, &warm)));
      while (warm < kAvatars) g_main_context_iteration(nullptr, TRUE);
    }
    const std::size_t before = w.cdn.requests().size();
    state.ResumeTiming();

    int done = 0;
    std::vector<core::LaunchedTask<void>> runs;
    runs.reserve(kAvatars);
    for (const auto& u : w.urls) runs.push_back(core::launch(loadOne(cache, u, &done)));
    while (done < kAvatars) g_main_context_iteration(nullptr, TRUE);

    state.PauseTiming();
    requests = static_cast<std::int64_t>(w.cdn.requests().size() - before);
    runs.clear();
    state.ResumeTiming();
  }
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["rss_mb"] = rssMb();
  state.counters["decoded_mb"] = ui::decodedImageCache().bytes() / (1024.0 * 1024.0);
  state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_DecodeAndCache)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// A list that keeps one row widget per visible slot and rebinds them while scrolling, as
// the app's long lists do.
class AvatarList {
 public:
  explicit AvatarList(const std::vector<std::string>& urls) : urls_(urls) {
    window_.set_default_size(360, kViewportHeight);
    window_.add(column_);
    for (int i = 0; i < kVisibleRows; ++i) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->set_size_request(-1, kRowHeight);
      ui::NetworkImageSpec spec;
      spec.url = urls_[i];
      spec.width = spec.height = kAvatarSize;
      spec.scale = 2;
      auto* image = Gtk::make_managed<ui::NetworkImageView>(spec);
      auto* label = Gtk::make_managed<Gtk::Label>("联系人 " + std::to_string(i));
      row->pack_start(*image, false, false);
      row->pack_start(*label, false, false);
      column_.pack_start(*row, false, false);
      rows_.push_back({image, label});
    }
    window_.show_all();
    pump();
  }

  // One frame: rebind the rows for the scroll offset, lay out and draw the window.
  double frame(int offset) {
    const auto start = std::chrono::steady_clock::now();
    const int first = std::min(offset / kRowHeight, kAvatars - kVisibleRows);
    for (int i = 0; i < kVisibleRows; ++i) {
      const int index = first + i;
      ui::NetworkImageSpec spec;
      spec.url = urls_[index];
      spec.width = spec.height = kAvatarSize;
      spec.scale = 2;
      rows_[i].image->update(spec);
      rows_[i].label->set_text("联系人 " + std::to_string(index));
    }
    pump();
    // Layout and painting as the frame clock would do them.
    int minimum = 0, natural = 0;
    column_.get_preferred_width(minimum, natural);
    column_.get_preferred_height(minimum, natural);
    Gtk::Allocation all(0, 0, 360, std::max(natural, kViewportHeight));
    column_.size_allocate(all);
    auto cr = Cairo::Context::create(surface_);
    gtk_widget_draw(GTK_WIDGET(column_.gobj()), cr->cobj());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The rest of the frame: answers and decoded pictures arrive as they would between frames.
    const auto frameEnd = start + kFrame;
    while (std::chrono::steady_clock::now() < frameEnd) g_main_context_iteration(nullptr, FALSE);
    return ms;
  }

 private:
  struct Row {
    ui::NetworkImageView* image;
    Gtk::Label* label;
  };
  const std::vector<std::string>& urls_;
  Gtk::Window window_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Row> rows_;
  Cairo::RefPtr<Cairo::ImageSurface> surface_ =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 360, kViewportHeight);
};

void BM_ScrollAvatarList(benchmark::State& state) {
  World& w = world();
  const bool warm = state.range(0) == 1;
  std::vector<double> frames;
  std::int64_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.freshManager(!warm);
    if (!warm) ui::decodedImageCache().clear();
    AvatarList list(w.urls);
    const std::size_t before = w.cdn.requests().size();
    frames.clear();
    state.ResumeTiming();
    for (int offset = 0; offset <= kAvatars * kRowHeight - kViewportHeight; offset += kScrollStep) {
      frames.push_back(list.frame(offset));
    }
    state.PauseTiming();
    // Let the loads started while scrolling end, so the warm pass finds them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (w.cdn.requests().size() - before < static_cast<std::size_t>(kAvatars) && !warm &&
           std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
    }
    pump();
    requests = static_cast<std::int64_t>(w.cdn.requests().size() - before);
    state.ResumeTiming();
  }
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["frame_mean_ms"] =
      std::accumulate(frames.begin(), frames.end(), 0.0) / std::max<std::size_t>(1, frames.size());
  state.counters["frame_p95_ms"] = frames.empty() ? 0 : frames[frames.size() * 95 / 100];
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["rss_mb"] = rssMb();
  state.counters["decoded_mb"] = ui::decodedImageCache().bytes() / (1024.0 * 1024.0);
}
BENCHMARK(BM_ScrollAvatarList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "ui_images_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
