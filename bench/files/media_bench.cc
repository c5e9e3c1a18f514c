// What users feel of chat files and images: a 1 GiB chat file download (throughput, memory
// growth, the UI loop's time per progress report and its longest stall), a 1 GiB video
// download from the message menu (throughput, memory, progress publishes) and paging through
// 200 gallery images (time per page, memory that must stay flat: only the shown image and
// its neighbours are decoded).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/cpu_time.h"
#include "bench/support/process_memory.h"
#include "bench/support/standin_thread.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/imagecache/image_cache.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/files/chat_download.h"
#include "features/files/download_controller.h"
#include "features/files/file_storage.h"
#include "features/files/gallery.h"
#include "features/files/video_download.h"
#include "features/files/views/gallery_pager.h"
#include "features/files/views/image_gallery_page.h"
#include "tests/support/cairo_png.h"
#include "tests/support/standin_files.h"
#include "tests/support/standin_service.h"
#include "ui/images/zoomable_image.h"

namespace {

constexpr std::int64_t kMediaMiB = 1024 * 1024;
constexpr std::int64_t kBigFile = 1024 * kMediaMiB;
constexpr int kGalleryPages = 200;
constexpr int kGalleryWarmPages = 20;
constexpr auto kMediaTick = std::chrono::milliseconds(1);
constexpr auto kMediaRunLimit = std::chrono::minutes(5);

bool haveGtk() {
  static const bool ok = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return ok;
}

// The chat files stand-in off the UI loop.
struct ServiceThread {
  std::unique_ptr<standin::FilesStandin> filesStandin;
  benchsupport::StandinThread thread{[this](standin::StandinService& s) {
                                       filesStandin = std::make_unique<standin::FilesStandin>(s);
                                     },
                                     [this] { filesStandin.reset(); }};
  void run(std::function<void()> fn) { thread.run(std::move(fn)); }
  standin::StandinService& service() { return thread.service(); }
  standin::FilesStandin& files() { return *filesStandin; }
};

// A temporary folder removed with its files.
class BenchFolder {
 public:
  BenchFolder() {
    gchar* dir = g_dir_make_tmp("larkbay-media-XXXXXX", nullptr);
    path_ = dir;
    g_free(dir);
  }
  ~BenchFolder() { removeAll(path_); }
  const std::string& path() const { return path_; }
  static void removeAll(const std::string& path) {
    if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* n = g_dir_read_name(d)) removeAll(path + "/" + n);
      g_dir_close(d);
      g_rmdir(path.c_str());
    } else {
      g_unlink(path.c_str());
    }
  }

 private:
  std::string path_;
};

void pointApiAt(const standin::StandinService& service, const std::string& prefsPath) {
  core::Settings s = core::settings();
  s.chatApiBase = service.baseUrl();
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  core::saveSessionToken("token-bench");
  static std::shared_ptr<core::Preferences> prefs;
  prefs = core::blockOn(core::Preferences::open(prefsPath));
  core::setPreferencesStore(prefs);
}

// A 1 GiB body made while it is sent (nothing of it is stored), served at `path`; its address.
std::string serveBigFile(ServiceThread& server, const std::string& path,
                         const std::string& contentType) {
  std::string url;
  server.run([&] {
    standin::StreamedBody body;
    body.size = kBigFile;
    body.chunkBytes = 256 * 1024;
    body.fill = [](std::int64_t, char* out, std::size_t n) { std::fill(out, out + n, 'x'); };
    server.files().serveFile(path, body, contentType);
    url = server.files().url(path);
  });
  return url;
}

void BM_ChatFileDownload1GiB(benchmark::State& state) {
  if (!haveGtk()) {
    state.SkipWithError("no display");
    return;
  }
  ServiceThread server;
  const std::string url = serveBigFile(server, "cdn/file/big.bin", "application/octet-stream");
  BenchFolder folder;
  pointApiAt(server.service(), folder.path() + "/preferences.json");
  Gtk::Label anchor;
  double worstStall = 0, cpuPerReport = 0, rssRise = 0;
  long reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string downloads = folder.path() + "/downloads";
    BenchFolder::removeAll(downloads);
    core::preferencesStore()->setString(files::kFileStoragePathKey, downloads);
    core::Container container;
    auto progress = container.get(files::chatDownloadProgressProvider);
    reports = 0;
    auto sub = progress->listen([&](const files::ChatDownloadProgress&) { ++reports; });
    struct Ticker {
      std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
      double maxGapMs = 0;
    } ticker;
    const long rssBefore = benchsupport::statusKiB("VmRSS");
    long rssPeak = rssBefore;
    state.ResumeTiming();

    guint source = g_timeout_add(
        static_cast<guint>(kMediaTick.count()),
        [](gpointer p) -> gboolean {
          auto* t = static_cast<Ticker*>(p);
          const auto now = std::chrono::steady_clock::now();
          t->maxGapMs = std::max(t->maxGapMs,
                                 std::chrono::duration<double, std::milli>(now - t->last).count());
          t->last = now;
          return G_SOURCE_CONTINUE;
        },
        &ticker);
    const double cpu0 = benchsupport::threadCpuMs();
    files::ChatFileTap tap{url, "big.bin", "m-big", "", "bench-chat", false};
    auto run = core::launch(files::downloadChatFile(container, anchor, tap));
    const auto deadline = std::chrono::steady_clock::now() + kMediaRunLimit;
    auto controller = container.get(files::downloadControllerProvider);
    int turns = 0;
    while ((!run.done() || !controller->runningChatDownload().empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
      if (++turns % 256 == 0) rssPeak = std::max(rssPeak, benchsupport::statusKiB("VmRSS"));
    }
    const double cpu = benchsupport::threadCpuMs() - cpu0;
    g_source_remove(source);

    state.PauseTiming();
    worstStall = std::max(worstStall, std::max(0.0, ticker.maxGapMs - kMediaTick.count()));
    cpuPerReport = reports > 0 ? cpu / static_cast<double>(reports) : 0;
    rssRise = std::max(rssRise, static_cast<double>(rssPeak - rssBefore) / 1024);
    GStatBuf st{};
    if (g_stat((downloads + "/big.bin").c_str(), &st) != 0 || st.st_size != kBigFile) {
      state.SkipWithError("the download did not complete");
    }
    state.ResumeTiming();
  }
  core::setPreferencesStore(nullptr);
  state.SetBytesProcessed(state.iterations() * kBigFile);
  state.counters["rss_rise_MiB"] = rssRise;
  state.counters["loop_cpu_ms_per_report"] = cpuPerReport;
  state.counters["reports"] = static_cast<double>(reports);
  state.counters["loop_max_stall_ms"] = worstStall;
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_ChatFileDownload1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The message menu's 下载视频 of a 1 GiB video: throughput, memory growth and how often the
// progress map is published (at most once per 16 ms frame).
void BM_VideoDownload1GiB(benchmark::State& state) {
  if (!haveGtk()) {
    state.SkipWithError("no display");
    return;
  }
  ServiceThread server;
  const std::string url = serveBigFile(server, "cdn/video/big.final.mp4", "video/mp4");
  BenchFolder folder;
  pointApiAt(server.service(), folder.path() + "/preferences.json");
  double rssRise = 0, minGapMs = 1e9;
  long publishes = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string downloads = folder.path() + "/downloads";
    BenchFolder::removeAll(downloads);
    core::preferencesStore()->setString(files::kFileStoragePathKey, downloads);
    core::Container container;
    auto progress = container.get(files::chatDownloadProgressProvider);
    publishes = 0;
    auto last = std::chrono::steady_clock::time_point{};
    auto sub = progress->listen([&](const files::ChatDownloadProgress& p) {
      if (p.empty()) return;
      const auto now = std::chrono::steady_clock::now();
      if (publishes++ > 0) {
        minGapMs =
            std::min(minGapMs, std::chrono::duration<double, std::milli>(now - last).count());
      }
      last = now;
    });
    const long rssBefore = benchsupport::statusKiB("VmRSS");
    long rssPeak = rssBefore;
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();

    auto run = core::launch(files::downloadVideo(container, url, "big.final.mp4", "m-video"));
    const auto deadline = std::chrono::steady_clock::now() + kMediaRunLimit;
    int turns = 0;
    while (!run.done() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
      if (++turns % 256 == 0) rssPeak = std::max(rssPeak, benchsupport::statusKiB("VmRSS"));
    }

    state.PauseTiming();
    frames = static_cast<long>(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        16);
    rssRise = std::max(rssRise, static_cast<double>(rssPeak - rssBefore) / 1024);
    GStatBuf st{};
    if (g_stat((downloads + "/big.final.mp4").c_str(), &st) != 0 || st.st_size != kBigFile) {
      state.SkipWithError("the download did not complete");
    }
    state.ResumeTiming();
  }
  core::setPreferencesStore(nullptr);
  state.SetBytesProcessed(state.iterations() * kBigFile);
  state.counters["rss_rise_MiB"] = rssRise;
  state.counters["publishes"] = static_cast<double>(publishes);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["min_publish_gap_ms"] = publishes > 1 ? minGapMs : 0;
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_VideoDownload1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

std::string galleryPhoto(int n) {
  constexpr int kW = 1600;
  constexpr int kH = 1200;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, (n % 7) / 7.0, (n % 5) / 5.0, (n % 3) / 3.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png = standin::pngOfSurface(surface);
  cairo_surface_destroy(surface);
  return png;
}

void BM_GalleryPaging200Images(benchmark::State& state) {
  if (!haveGtk()) {
    state.SkipWithError("no display");
    return;
  }
  ServiceThread server;
  server.run([&] {
    for (int i = 0; i < 8; ++i) {
      std::string png = galleryPhoto(i);
      for (int k = i; k < kGalleryPages; k += 8) {
        server.service().onBytes("GET", "cdn/g/" + std::to_string(k) + ".png", png, "image/png");
      }
    }
  });
  BenchFolder folder;
  pointApiAt(server.service(), folder.path() + "/preferences.json");
  core::ImageCacheOptions cacheOptions;
  cacheOptions.directory = folder.path() + "/cache";
  core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(cacheOptions));

  double perPageMs = 0, rssGrowth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    core::Container container;
    files::GalleryList items;
    for (int i = 0; i < kGalleryPages; ++i) {
      core::MessageItem m;
      m.msgId = "g-" + std::to_string(i);
      m.sequence = i + 1;
      m.contentType = proto::CONTENT_TYPE_IMAGE;
      m.content.set_imageurl(server.service().baseUrl() + "cdn/g/" + std::to_string(i) + ".png");
      items.push_back(std::move(m));
    }
    container.get(files::galleryProvider, std::string("bench-chat"))->seed(std::move(items));
    Gtk::Window window;
    window.set_default_size(1280, 720);
    auto* page = Gtk::make_managed<files::ImageGalleryPage>(container, 0, "bench-chat",
                                                            proto::CT_GROUP, [] {});
    window.add(*page);
    window.show_all();
    auto shownLoaded = [&] {
      auto* image = dynamic_cast<ui::ZoomableImage*>(page->pager().pageWidget(page->page()));
      return image && image->phase() != ui::ZoomableImage::Phase::loading &&
             image->phase() != ui::ZoomableImage::Phase::idle && !page->pager().sliding();
    };
    auto waitShown = [&] {
      const auto deadline = std::chrono::steady_clock::now() + kMediaRunLimit;
      while (!shownLoaded() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
      }
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    };
    waitShown();
    long rssWarm = 0;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int p = 1; p < kGalleryPages; ++p) {
      page->next();
      waitShown();
      if (p == kGalleryWarmPages) rssWarm = benchsupport::statusKiB("VmRSS");
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    perPageMs = ms / (kGalleryPages - 1);
    rssGrowth =
        std::max(rssGrowth, static_cast<double>(benchsupport::statusKiB("VmRSS") - rssWarm) / 1024);
    if (page->page() != kGalleryPages - 1) state.SkipWithError("the gallery did not reach the end");
    state.counters["held_pages"] = page->pager().heldCount();
    state.ResumeTiming();
  }
  core::setImageCacheManager(nullptr);
  core::setPreferencesStore(nullptr);
  state.counters["ms_per_page"] = perPageMs;
  state.counters["rss_growth_after_20_pages_MiB"] = rssGrowth;
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_GalleryPaging200Images)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
