// Saving the share picture of selected messages: the real rows in a 700 px column inside a
// scrolled window (as the share preview holds them), saved through the file saver plugin
// into a temporary downloads folder.
//
//   BM_ShareImage/0   10 long text rows
//   BM_ShareImage/1   100 rows of text, tip, post and sticker messages in turn
//   BM_SharePreview   100 selected messages (text, tip, recalled, post, sticker and file
//                     rows) in the preview dialog: open_ms (from 生成图片 to its first
//                     frame; goal under 300), then the save button's save of its column
//
// Counters: save_ms (wall, from the save to the file written; goal under 2,000),
// loop_max_late_ms and loop_cpu_max_ms (the probe of bench/push_load/loop_probe.h: the
// longest the UI loop could not run, and the most CPU it spent between two wake-ups; goal
// under 50), peak_rss_rise_mb (the process's high mark during the save over what it held
// before; goal under 300), picture_px (the picture's height in pixels), png_mb (its size).
// Run under Xvfb:
//   xvfb-run -a build/bench/chat_share_image_bench
#include <benchmark/benchmark.h>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glib/gstdio.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/push_load/loop_probe.h"
#include "bench/support/app_bench.h"
#include "bench/support/process_memory.h"
#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/imagecache/image_cache.h"
#include "core/state/container.h"
#include "features/chat/selected_messages.h"
#include "features/chat/share_image.h"
#include "features/chat/share_image_preview.h"
#include "features/chat/views/share_image_list.h"
#include "ui/dialogs/dialog_host.h"
#include "features/chat/views/message_row.h"
#include "features/conversations/current_chat.h"
#include "plugins/file_saver_plugin.h"
#include "tests/features/chat/message_actions/share_rows.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_service.h"
#include "ui/images/cached_image.h"

namespace {

constexpr int kShareColumnWidth = 700;
constexpr int kShareWindowHeight = 900;
constexpr auto kShareSaveTimeout = std::chrono::seconds(60);

std::string stickerPng() {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 120, 120);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(0.95, 0.72, 0.29);
  cr->paint();
  std::string bytes;
  surface->write_to_png_stream([&bytes](const unsigned char* data, unsigned int length) {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  });
  return bytes;
}

// The stand-in (avatars, the sticker), a private image cache and downloads folder, the file
// saver plugin, an open chat, and the column shown in a window.
struct ShareScene {
  explicit ShareScene(int kind) {
    standin::serveDefaultAvatar(service);
    benchsupport::useStandin(service.baseUrl());
    const std::string png = stickerPng();
    service.on("GET", "cdn/sticker.png", [png](const standin::RecordedRequest&) {
      standin::Reply r;
      r.contentType = "image/png";
      r.body = png;
      return r;
    });
    gchar* dir = g_dir_make_tmp("share-bench-XXXXXX", nullptr);
    root = dir;
    g_free(dir);
    downloads = root + "/downloads";
    core::ImageCacheOptions o;
    o.directory = root + "/cache";
    core::setImageCacheManager(std::make_shared<core::ImageCacheManager>(o));
    messenger = engine::Messenger::create();
    core::setPlatformMessenger(messenger);
    saver = std::make_unique<plugins::FileSaverPlugin>(messenger, downloads);

    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = "u-peer";
    row->chatType = proto::CT_P2P;
    container.get(conversations::currentChatProvider)->setState(row);

    if (kind == kPreviewScene) {
      selectMixed(service.baseUrl() + "cdn/sticker.png");
      window.set_default_size(kShareColumnWidth + 200, kShareWindowHeight);
      window.add(scroller);
      window.show_all();
      benchsupport::pump();
      return;
    }
    const auto messages =
        kind == 0 ? sharerows::shareMessages(10, "", true)
                  : sharerows::shareMessages(100, service.baseUrl() + "cdn/sticker.png");
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller.set_size_request(kShareColumnWidth, -1);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      column.pack_start(*chat::buildMessageRow(container, messages[i], static_cast<int>(i)),
                        Gtk::PACK_SHRINK);
    }
    scroller.add(column);
    window.set_default_size(kShareColumnWidth, kShareWindowHeight);
    window.add(scroller);
    window.show_all();
    // Pictures in and faded in, as the user sees the preview before saving.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    benchsupport::pump();
  }

  ~ShareScene() {
    window.remove();
    saver.reset();
    core::setPlatformMessenger(nullptr);
    core::setImageCacheManager(nullptr);
    std::filesystem::remove_all(root);
  }

  static constexpr int kPreviewScene = 2;

  // 100 messages selected: the shared rows, every tenth from the sixth a recalled one and
  // from the eighth a file.
  void selectMixed(const std::string& stickerUrl) {
    auto selection = container.get(chat::selectedMessagesProvider);
    for (int i = 0; i < 100; ++i) {
      core::MessageItem m = sharerows::shareMessage(i, stickerUrl);
      if (i % 10 == 5) {
        m.contentType = proto::CONTENT_TYPE_TEXT;
        m.content.set_text("撤回前的内容");
        m.isRecall = m.sendTime + 30;
      } else if (i % 10 == 7) {
        m.contentType = proto::CONTENT_TYPE_FILE;
        m.content.Clear();
        m.content.set_filename("第" + std::to_string(i) + "周周报.docx");
        m.content.set_filesize(1024 * (i + 1));
      }
      selection->selectMessage(m, 0);
    }
  }

  // The saved files, removed.
  std::vector<std::uintmax_t> takeFiles() {
    std::vector<std::uintmax_t> sizes;
    if (!std::filesystem::exists(downloads)) return sizes;
    for (const auto& e : std::filesystem::directory_iterator(downloads)) {
      sizes.push_back(std::filesystem::file_size(e.path()));
      std::filesystem::remove(e.path());
    }
    return sizes;
  }

  standin::StandinService service;
  std::string root;
  std::string downloads;
  std::shared_ptr<engine::Messenger> messenger;
  std::unique_ptr<plugins::FileSaverPlugin> saver;
  core::Container container;
  Gtk::Window window;
  Gtk::ScrolledWindow scroller;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 8};
};

// One save of `column` as the save button runs it, timed, with the UI loop probed; the
// saved files are taken. Not ok when it did not end or saved no single file.
struct ShareSaveRun {
  bool ok = false;
  double ms = 0, lateMs = 0, cpuMs = 0, peakRiseMb = 0, pngMb = 0;
};

ShareSaveRun timedShareSave(ShareScene& scene, Gtk::Widget& column) {
  ShareSaveRun out;
  scene.takeFiles();
  const long before = benchsupport::statusKiB("VmRSS");
  benchsupport::resetPeakRss();
  pushload::LoopProbe probe;
  probe.start();
  const auto start = std::chrono::steady_clock::now();
  auto run = core::launch(chat::saveShareImage(column));
  const auto until = start + kShareSaveTimeout;
  while (!run.done() && std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, TRUE);
  }
  const auto end = std::chrono::steady_clock::now();
  probe.stop();
  const auto files = scene.takeFiles();
  if (!run.done() || files.size() != 1) return out;
  const auto f = probe.figures();
  out.ok = true;
  out.ms = std::chrono::duration<double, std::milli>(end - start).count();
  out.lateMs = f.maxMs;
  out.cpuMs = f.cpuMaxMs;
  out.peakRiseMb = static_cast<double>(benchsupport::statusKiB("VmHWM") - before) / 1024;
  out.pngMb = static_cast<double>(files[0]) / (1024 * 1024);
  return out;
}

void BM_ShareImage(benchmark::State& state) {
  ShareScene scene(static_cast<int>(state.range(0)));
  double saveMs = 0, lateMs = 0, cpuMs = 0, peakRise = 0, pngMb = 0;
  for (auto _ : state) {
    const ShareSaveRun r = timedShareSave(scene, scene.column);
    if (!r.ok) {
      state.SkipWithError("no picture was saved");
      return;
    }
    saveMs = std::max(saveMs, r.ms);
    lateMs = std::max(lateMs, r.lateMs);
    cpuMs = std::max(cpuMs, r.cpuMs);
    peakRise = std::max(peakRise, r.peakRiseMb);
    pngMb = r.pngMb;
  }
  const int height = scene.column.get_allocated_height();
  state.counters["save_ms"] = saveMs;
  state.counters["loop_max_late_ms"] = lateMs;
  state.counters["loop_cpu_max_ms"] = cpuMs;
  state.counters["peak_rss_rise_mb"] = peakRise;
  state.counters["picture_px"] = height * chat::shareImageRatio(height);
  state.counters["png_mb"] = pngMb;
}
BENCHMARK(BM_ShareImage)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 生成图片 to the preview's first frame, then its save as the save button runs it.
void BM_SharePreview(benchmark::State& state) {
  ShareScene scene(ShareScene::kPreviewScene);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kShareColumnWidth + 200,
                                             kShareWindowHeight);
  double openMs = 0, saveMs = 0, lateMs = 0, cpuMs = 0, peakRise = 0;
  int height = 0;
  for (auto _ : state) {
    std::shared_ptr<ui::DialogRoute> route;
    const double open = benchsupport::timedFrame(scene.window, surface, [&] {
      route = chat::showShareImagePreview(scene.scroller, scene.container);
    });
    if (!route || !route->content()) {
      state.SkipWithError("the preview did not open");
      return;
    }
    openMs = std::max(openMs, open);
    // Pictures in and faded in, as the user sees the preview before saving.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    benchsupport::pump();
    chat::MessageShareImageList* list = nullptr;
    std::vector<Gtk::Widget*> pending{route->content()};
    while (!pending.empty() && !list) {
      Gtk::Widget* w = pending.back();
      pending.pop_back();
      list = dynamic_cast<chat::MessageShareImageList*>(w);
      if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
        for (Gtk::Widget* child : c->get_children()) pending.push_back(child);
      }
    }
    if (!list) {
      state.SkipWithError("no share list in the preview");
      return;
    }
    Gtk::Box& column = list->captureBoundary();
    height = column.get_allocated_height();
    const ShareSaveRun r = timedShareSave(scene, column);
    route->pop();
    benchsupport::pump();
    if (!r.ok) {
      state.SkipWithError("no picture was saved");
      return;
    }
    saveMs = std::max(saveMs, r.ms);
    lateMs = std::max(lateMs, r.lateMs);
    cpuMs = std::max(cpuMs, r.cpuMs);
    peakRise = std::max(peakRise, r.peakRiseMb);
  }
  state.counters["open_ms"] = openMs;
  state.counters["save_ms"] = saveMs;
  state.counters["loop_max_late_ms"] = lateMs;
  state.counters["loop_cpu_max_ms"] = cpuMs;
  state.counters["peak_rss_rise_mb"] = peakRise;
  state.counters["picture_px"] = height * chat::shareImageRatio(height);
}
BENCHMARK(BM_SharePreview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
