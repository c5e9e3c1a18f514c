// What users feel of WebDAV mounts: a folder of 10,000 entries in the browser (time from the
// listing's answer to the first frame, frame times while scrolling through it) and a 1 GiB
// download through the WebDAV client into a hidden temporary file (throughput and how much
// the memory grows: the body must never be held whole).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/support/cpu_time.h"
#include "bench/support/process_memory.h"
#include "bench/support/standin_thread.h"
#include "core/async/launch.h"
#include "core/log/log.h"
#include "features/files/views/webdav_browser_page.h"
#include "features/files/webdav_client.h"
#include "tests/support/standin_files.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_webdav_mounts.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr std::int64_t kDavMiB = 1024 * 1024;
constexpr std::int64_t kDavBigFile = 1024 * kDavMiB;
constexpr int kDavFolderEntries = 10000;
constexpr int kDavScrollSteps = 300;
constexpr double kDavScrollStep = 180;
constexpr auto kDavRunLimit = std::chrono::minutes(5);

// The result is kept in a static, so GTK is initialised at most once per process. gtk_init_check()
// returns false without a display where gtk_init() would end the program.
bool haveDavGtk() {
  static const bool ok = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // GTK was started through its C interface, so the gtkmm wrappers have to be registered by hand
    // before the first Gtk:: object is made.
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return ok;
}

// Handles what is ready and returns without blocking, so an answer still on its way is not waited
// for.
void settleDav() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Lays the page out and paints it, as a frame would (a settled loop may not have drawn yet).
void paintDav(Gtk::Widget& widget) {
  settleDav();
  // A widget without an allocation can report a size of 0; the lower bound keeps the surface at
  // least one pixel each way.
  const int w = std::max(1, widget.get_allocated_width());
  const int h = std::max(1, widget.get_allocated_height());
  // Made anew for each call, so allocating it is part of every measured frame: at 600 x 720 that
  // is 1,728,000 bytes.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget.gobj(), cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_WebdavFolder10000(benchmark::State& state) {
  if (!haveDavGtk()) {
    state.SkipWithError("no display");
    return;
  }
  core::setAppLogSink([](std::string_view) {});
  // Declared before the server because both callbacks capture it by reference; the server is
  // destroyed first, while the pointer still exists.
  std::unique_ptr<standin::DavTreeStandin> tree;
  benchsupport::StandinThread server{[&tree](standin::StandinService& s) {
                                       tree = std::make_unique<standin::DavTreeStandin>(
                                           s, "dav/", "bench", "bench-pass");
                                       for (int i = 0; i < kDavFolderEntries; ++i) {
                                         tree->addFile("/big/文件 " + std::to_string(i) + ".txt",
                                                       "x");
                                       }
                                     },
                                     [&tree] { tree.reset(); }};
  const std::string base = server.service().baseUrl() + "dav/";
  double firstFrameMs = 0;
  double worstFrameMs = 0;
  double meanFrameMs = 0;
  for (auto _ : state) {
    Gtk::Window window;
    window.set_default_size(600, 720);
    auto* page = Gtk::make_managed<files::WebdavBrowserPage>(base, "bench", "bench-pass", "/big");
    window.add(*page);
    window.show_all();
    settleDav();
    const auto deadline = std::chrono::steady_clock::now() + kDavRunLimit;
    // Entries on the page are the sign that the listing has come, which works only because /big is
    // not empty.
    while (page->shownEntries().empty() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
    }
    // The listing arrived and the page was rebuilt: until the rows are on screen.
    const auto shown = std::chrono::steady_clock::now();
    paintDav(*page);
    firstFrameMs = std::max(firstFrameMs, msSince(shown));
    double total = 0;
    for (int i = 1; i <= kDavScrollSteps; ++i) {
      const auto start = std::chrono::steady_clock::now();
      // Step 1 already moves the list, and step 300 ends at 300 * 180 = 54,000. The time covers
      // both the scroll call and the layout work that paintDav() then runs.
      page->list().scrollToOffset(i * kDavScrollStep);
      paintDav(*page);
      const double ms = msSince(start);
      total += ms;
      worstFrameMs = std::max(worstFrameMs, ms);
    }
    meanFrameMs = total / kDavScrollSteps;
    // Also covers a wait that ran into the deadline, where the page still has 0 entries.
    if (page->shownEntries().size() != kDavFolderEntries) state.SkipWithError("listing incomplete");
  }
  state.counters["first_frame_ms"] = firstFrameMs;
  state.counters["scroll_frame_mean_ms"] = meanFrameMs;
  state.counters["scroll_frame_worst_ms"] = worstFrameMs;
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_WebdavFolder10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WebdavDownload1GiB(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  std::unique_ptr<standin::FilesStandin> filesStandin;
  benchsupport::StandinThread server{[&filesStandin](standin::StandinService& s) {
                                       filesStandin = std::make_unique<standin::FilesStandin>(s);
                                       // The body is generated chunk by chunk, 4,096 pieces of 256
                                       // KiB. The server shares this process, so a body held whole
                                       // there would show up in the memory figure meant for the
                                       // client.
                                       standin::StreamedBody body;
                                       body.size = kDavBigFile;
                                       body.chunkBytes = 256 * 1024;
                                       body.fill = [](std::int64_t, char* out, std::size_t n) {
                                         std::fill(out, out + n, 'x');
                                       };
                                       filesStandin->serveFile("dav/big.bin", body,
                                                               "application/octet-stream");
                                     },
                                     [&filesStandin] { filesStandin.reset(); }};
  files::WebdavClient client(server.service().baseUrl(), "bench", "bench-pass");
  gchar* dir = g_dir_make_tmp("larkbay-webdav-XXXXXX", nullptr);
  const std::string target = std::string(dir) + "/.big.bin.part";
  double rssRise = 0;
  for (auto _ : state) {
    // Opening the file and reading the baseline stay outside the measured time.
    state.PauseTiming();
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Taken afresh for each download. Memory the process keeps after the first one is already in
    // the second's baseline, so the larger of the two rises is reported.
    const long rssBefore = benchsupport::statusKiB("VmRSS");
    long rssPeak = rssBefore;
    int reports = 0;
    state.ResumeTiming();
    auto run = core::launch(client.readFileTo("/dav/big.bin", fd,
                                              [&](std::int64_t, std::int64_t) { ++reports; }));
    const auto deadline = std::chrono::steady_clock::now() + kDavRunLimit;
    int turns = 0;
    while (!run.done() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
      // Reading the process status on every turn would slow the download, so it is done on every
      // 256th. The peak is therefore a sampled one.
      if (++turns % 256 == 0) rssPeak = std::max(rssPeak, benchsupport::statusKiB("VmRSS"));
    }
    state.PauseTiming();
    ::close(fd);
    // KiB to MiB: a rise of 8192 KiB is reported as 8.
    rssRise = std::max(rssRise, static_cast<double>(rssPeak - rssBefore) / 1024);
    GStatBuf st{};
    // The size on disk decides, so a failed, shortened or timed-out download is reported as an
    // error whatever the coroutine returned.
    if (g_stat(target.c_str(), &st) != 0 || st.st_size != kDavBigFile) {
      state.SkipWithError("the download did not complete");
    }
    // The directory must be empty for g_rmdir() after the loop to succeed.
    g_unlink(target.c_str());
    // The library stops the timer itself when the loop ends and expects it to be running, so each
    // pause needs its resume.
    state.ResumeTiming();
  }
  g_rmdir(dir);
  g_free(dir);
  // Gives the throughput: 1 GiB per iteration over the real time left after the pauses.
  state.SetBytesProcessed(state.iterations() * kDavBigFile);
  state.counters["rss_rise_MiB"] = rssRise;
  state.counters["load"] = benchsupport::loadAverage();
}
BENCHMARK(BM_WebdavDownload1GiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
