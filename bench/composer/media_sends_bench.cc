// Dropping and pasting media into an open chat, against a local stand-in (API, object
// store) and a real clipboard owner (python3-gi), timed by the UI loop's turns: the longest
// time the loop spent in one turn's work (its poll wait left out) must stay within a frame.
// Each also gives the largest CPU time of the UI thread in one turn (*_cpu_ms), which a
// loaded machine does not inflate.
//
//   BM_DropTwentyFiles    20 files (12 images, 6 documents, 2 videos) dropped at once, every
//                         dialog confirmed, until all 20 are sent: longest_turn_ms, turns
//   BM_PasteThirtyMbPng   a 30 MB PNG on the clipboard pasted (until its dialog shows:
//                         paste_longest_turn_ms), then confirmed and sent
//                         (send_longest_turn_ms)
//
// The stand-in (API and object store) runs on a thread of its own: the real ones are remote,
// and its checking and hashing of every byte is not the client's time on the UI loop.
//
// Run under Xvfb:
//   export LARKBAY_SOURCE_DIR=$PWD LARKBAY_ASSET_DIR=assets
//   tests/support/own_display.sh build/bench/composer_media_sends_bench
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "bench/support/standin_thread.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/chat/send_to_confirm_dialog.h"
#include "features/composer/chat_drop.h"
#include "features/composer/clipboard_paste.h"
#include "features/composer/instruction_actions.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/files/object_store_region.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kChat[] = "p-bench";
constexpr int kDroppedImages = 12;
constexpr int kDroppedDocuments = 6;
constexpr int kDroppedVideos = 2;
constexpr std::size_t kDroppedBytes = 300 * 1024;
// At four bytes a pixel this is 3200 x 2400 x 4 = 30,720,000 bytes, and noise hardly compresses,
// so the file stays about that size.
constexpr int kPngWidth = 3200;
constexpr int kPngHeight = 2400;  // random RGBA: a PNG of about 30 MB

// Time spent waiting in poll, so that a turn's own work can be told apart.
Clock::duration gPollTime{};
// Null until the first runTurns, and so also the mark that timedPoll is not yet installed.
GPollFunc gDefaultPoll = nullptr;

// Adds to gPollTime rather than setting it, because a handler that iterates the loop itself makes
// one turn poll more than once.
gint timedPoll(GPollFD* fds, guint n, gint timeout) {
  const auto start = Clock::now();
  const gint r = gDefaultPoll(fds, n, timeout);
  gPollTime += Clock::now() - start;
  return r;
}

// The two maxima are kept apart and may come from different turns.
struct TurnStats {
  double longestMs = 0;
  double longestCpuMs = 0;
  int turns = 0;
};

// Runs the loop until `done`, recording the longest turn.
template <typename Done>
TurnStats runTurns(Done&& done) {
  TurnStats stats;
  GMainContext* context = g_main_context_default();
  // Installed once only: a second pass would save timedPoll as the default, and it would then call
  // itself without end.
  if (!gDefaultPoll) {
    gDefaultPoll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, &timedPoll);
  }
  // The limit is looked at between turns. Running into it returns the figures as usual, so callers
  // show how far they got in a counter of their own.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  // done() runs before the clocks are read, so work inside it, such as confirming dialogs, is not
  // part of any turn's figures.
  while (!done() && Clock::now() < deadline) {
    gPollTime = {};
    const auto start = Clock::now();
    const double cpuStart = benchsupport::threadCpuMs();
    g_main_context_iteration(context, TRUE);
    // A turn of 20 ms that waited 15 ms in poll counts as 5 ms.
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - start - gPollTime).count();
    stats.longestMs = std::max(stats.longestMs, ms);
    // Nothing is subtracted here, since a thread asleep in poll uses almost no CPU time.
    stats.longestCpuMs = std::max(stats.longestCpuMs, benchsupport::threadCpuMs() - cpuStart);
    ++stats.turns;
  }
  return stats;
}

struct MediaWorld {
  std::unique_ptr<standin::StandinObjectStore> store;
  std::unique_ptr<standin::SendStandin> send;
  std::unique_ptr<standin::ConversationsStandin> conversations;
  std::string regionHost;
  benchsupport::StandinThread server{
      [this](standin::StandinService& s) {
        store = std::make_unique<standin::StandinObjectStore>(
            s, standin::StandinObjectStore::Options{.keepBytes = false});
        store->serveTokenEndpoints();
        store->acceptAnyKey();
        // Copied into a plain string so that the constructor below can use it without reaching
        // into the store.
        regionHost = store->regionHost();
        send = std::make_unique<standin::SendStandin>(s);
        send->setPushBack(false);
        // This is the row that the constructor looks up and makes the current chat.
        conversations = std::make_unique<standin::ConversationsStandin>(
            s, std::vector{standin::conversationEntry(kChat, proto::CT_P2P, "基准", "")});
      },
      [this] {
        // Taken down in the reverse order of their making.
        conversations.reset();
        send.reset();
        store.reset();
      }};
  std::shared_ptr<engine::Messenger> messenger = engine::Messenger::create();
  plugins::NativeExtensionsPlugin clipboard{messenger};
  core::Container container;
  Gtk::Window window;
  Gtk::Box* ground = Gtk::make_managed<Gtk::Box>();
  std::string dir;

  MediaWorld() {
    core::Settings s = core::settings();
    s.chatApiBase = server.service().baseUrl();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = regionHost;
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::resetCdnBases();
    files::clearRegionCache();
    core::saveSessionToken("bench-token");
    core::currentUser.set_userid("u-bench");
    core::currentUser.set_nickname("基准用户");
    core::deviceIdValue() = "bench-device";
    core::UploadSizeLimits limits;
    limits.image = limits.file = limits.video = 100;
    core::setUploadSizeLimits(limits);
    core::setPlatformMessenger(messenger);
    // GLib hands over the string, so it is copied and then freed.
    gchar* tmp = g_dir_make_tmp("larkbay-media-bench-XXXXXX", nullptr);
    dir = tmp;
    g_free(tmp);
    g_setenv("TMPDIR", dir.c_str(), TRUE);
    window.set_default_size(900, 640);
    window.add(*ground);
    window.show_all();
    // The anchor is the same widget that the benchmarks pass to openDialogs, which is how they
    // find the composer's dialogs.
    composer::setComposerDialogAnchor(ground);
    // Waits for the list to load, because findRow on the next line needs the row to be there.
    core::blockOn(container.get(conversations::conversationListProvider)->reloadConversations());
    auto row = container.get(conversations::conversationListProvider)->findRow(kChat);
    // Drop and paste are given the container and no chat id, so the target chat has to be set here
    // beforehand.
    container.get(conversations::currentChatProvider)->setState(row);
    benchsupport::pump();
  }

  std::shared_ptr<chat::MessageListNotifier> list() {
    return container.get(chat::messageListProvider, kChat);
  }
  // Counts messages whose sendStatus holds a value, whichever value that is; those without one are
  // still under way.
  std::size_t settled() {
    std::size_t n = 0;
    for (const auto& m : list()->messages()) n += m->sendStatus.has_value() ? 1 : 0;
    return n;
  }
  // Confirms every open send-to dialog.
  void confirmAll() {
    // Searches each open dialog's widget tree with a stack of its own. It is called before every
    // turn, so a dialog that is still open then is confirmed again.
    for (auto& route : ui::openDialogs(*ground)) {
      if (!route->isOpen() || !route->content()) continue;
      std::vector<Gtk::Widget*> stack{route->content()};
      while (!stack.empty()) {
        Gtk::Widget* w = stack.back();
        stack.pop_back();
        if (auto* d = dynamic_cast<chat::SendToConfirmDialog*>(w)) {
          d->confirm();
          // The search of this dialog must end here: confirming may change the widget tree, and
          // the stack holds bare pointers into it.
          break;
        }
        if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
          for (auto* child : c->get_children()) stack.push_back(child);
        }
      }
    }
  }
};

// Built on first use, which must come after GTK is set up in main, and shared by both benchmarks,
// messages included.
MediaWorld& world() {
  static MediaWorld w;
  return w;
}

// Fills the file with repeatable noise from the seed. The contents are no real image, document or
// video; only the extension tells the kinds apart.
std::string writeBytes(const std::string& path, std::size_t size, int seed) {
  std::string bytes(size, '\0');
  // Wraps modulo 2^32. The multiplier is odd, so different seeds always give different starting
  // states.
  guint32 x = static_cast<guint32>(seed) * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat in short cycles. From x
    // = 1 the next state is 1015568748 and the byte is 60.
    b = static_cast<char>(x >> 24);
  }
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void BM_DropTwentyFiles(benchmark::State& state) {
  MediaWorld& w = world();
  int round = 0;
  for (auto _ : state) {
    // settled() has to start from zero, or messages of an earlier run would count towards this
    // one.
    w.list()->clearMessages();
    std::vector<std::string> paths;
    // The round goes into names and seeds, so rounds do not overlap: round 1 uses seeds 100 to 111
    // for images, 150 to 155 for documents and 180 to 181 for videos, and round 2 starts at 200.
    ++round;
    for (int i = 0; i < kDroppedImages; ++i) {
      paths.push_back(
          writeBytes(w.dir + "/r" + std::to_string(round) + "-" + std::to_string(i) + ".png",
                     kDroppedBytes, round * 100 + i));
    }
    for (int i = 0; i < kDroppedDocuments; ++i) {
      paths.push_back(
          writeBytes(w.dir + "/r" + std::to_string(round) + "-doc" + std::to_string(i) + ".pdf",
                     kDroppedBytes, round * 100 + 50 + i));
    }
    for (int i = 0; i < kDroppedVideos; ++i) {
      paths.push_back(
          writeBytes(w.dir + "/r" + std::to_string(round) + "-v" + std::to_string(i) + ".mp4",
                     kDroppedBytes, round * 100 + 80 + i));
    }
    const auto start = Clock::now();
    // Detached, so the loop in runTurns carries the work on. Whatever runs within this call itself
    // is in total_ms but in no turn.
    composer::onChatFilesDropped(w.container, paths).detach();
    const std::size_t total = paths.size();
    TurnStats stats = runTurns([&] {
      w.confirmAll();
      return w.settled() >= total;
    });
    state.counters["longest_turn_ms"] = stats.longestMs;
    state.counters["longest_turn_cpu_ms"] = stats.longestCpuMs;
    state.counters["turns"] = stats.turns;
    // A value below 20 means that the time limit ended the run, not the last send.
    state.counters["sent"] = static_cast<double>(w.settled());
    state.counters["total_ms"] =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
}
// One iteration, as the counters are overwritten in each round and would show only the last.
BENCHMARK(BM_DropTwentyFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PasteThirtyMbPng(benchmark::State& state) {
  MediaWorld& w = world();
  const std::string png = w.dir + "/big.png";
  {
    // The enclosing block frees these 30 MB of pixels before anything is measured.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, kPngWidth, kPngHeight);
    guint8* pixels = pixbuf->get_pixels();
    // A row is 12,800 bytes, already a multiple of four, so there is no padding and the product
    // covers exactly the pixels.
    const std::size_t size = static_cast<std::size_t>(pixbuf->get_rowstride()) * kPngHeight;
    guint32 x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
      x = x * 1664525u + 1013904223u;
      pixels[i] = static_cast<guint8>(x >> 24);
    }
    // The lowest real compression level: more effort would gain nothing on noise and only lengthen
    // the preparation.
    pixbuf->save(png, "png", {"compression"}, {"1"});
  }
  const char* source = g_getenv("LARKBAY_SOURCE_DIR");
  std::string script =
      std::string(source ? source : ".") + "/tests/features/chat/edit_dialog/clipboard_owner.py";
  std::string offer = "image/png=@" + png;
  // The entries point into script and offer, which must stay unchanged until the process is
  // started; the null ends the list.
  std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), script.data(), offer.data(),
                          nullptr};
  GPid pid = 0;
  gint out = -1;
  // Without DO_NOT_REAP_CHILD, GLib would start the process through an intermediate child, and the
  // waitpid below could not collect it.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
    state.SkipWithError("no clipboard owner");
    return;
  }
  char c = 0;
  // Blocks until the owner has written its first line, so the paste does not start before that.
  // The end of its output also ends the wait.
  while (read(out, &c, 1) == 1 && c != '\n') {
  }
  close(out);
  for (auto _ : state) {
    // Without this, the 20 messages left by the drop would meet the condition of at least one
    // settled message at once.
    w.list()->clearMessages();
    const auto start = Clock::now();
    composer::pasteFromClipboard(w.container).detach();
    // Reading the clipboard, writing the file and opening the dialog; then the upload to the
    // stand-in and the send.
    TurnStats pasted = runTurns([&] { return !ui::openDialogs(*w.ground).empty(); });
    TurnStats sent = runTurns([&] {
      w.confirmAll();
      return w.settled() >= 1;
    });
    state.counters["paste_longest_turn_ms"] = pasted.longestMs;
    state.counters["send_longest_turn_ms"] = sent.longestMs;
    state.counters["paste_longest_turn_cpu_ms"] = pasted.longestCpuMs;
    state.counters["send_longest_turn_cpu_ms"] = sent.longestCpuMs;
    state.counters["turns"] = pasted.turns + sent.turns;
    state.counters["sent"] = static_cast<double>(w.settled());
    // Divides by 1024 x 1024, so 30,720,000 bytes would show as about 29.3.
    state.counters["png_mb"] = static_cast<double>(std::filesystem::file_size(png)) / 1048576.0;
    state.counters["total_ms"] =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  // The signal comes first, since waitpid blocks until the owner has exited; collecting it leaves
  // no zombie behind.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
}
BENCHMARK(BM_PasteThirtyMbPng)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // GTK must be up before a benchmark runs, because the first one to call world() creates a
  // window.
  if (!benchsupport::initGtk(argc, argv)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
