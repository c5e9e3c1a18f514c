// The long-run soak: the whole application in this process (start-up, root view, home shell,
// every feature installed; the real window-manager, WebRTC, audio and device-id plugins) on a
// 1040 x 720 window, against the demo service run in a process of its own (soak_server.h)
// with 500 extra group chats.
// Simulated use goes round in cycles of one minute of use each:
//   pushes spread over the 500 chats (30 a minute unless --pushes-per-minute), two chat
//   switches among the top of the conversation list, the open chat's message list and the
//   conversation list scrolled down and back, a message typed and sent with Enter in the
//   composer (every second minute), every tenth minute a streamed agent card, and every
//   thirtieth a video call with the demo friend (an aiortc peer), hung up after 5 s.
// Time is compressed: the app's own timers run on the manual clock, which each cycle moves
// on by 60 s in 1 s steps with 25 ms of real loop between steps; everything else (network,
// GTK, the card's pieces) runs in real time, so a minute of use takes about 2-3 s of wall time.
//
// After a warm-up of 10 minutes (fewer in a short run) the counts are sampled, then every
// 10 minutes and at the end: RSS, private pages, malloc's heap, open descriptors, threads,
// GLib sources on the main context, the manual clock's pending timers, live widgets, and
// the UI loop's worst lateness (a 5 ms probe) and its longest busy stretch (its own CPU
// between two wake-ups) since the sample before; the start row's loop figures are the
// warm-up's and count for nothing. Each sample then calls malloc_trim(0) and reads the
// private pages again ("trimmed"): what malloc's arenas held free is told from what is in
// use, and the later samples follow those trims. At the end the loop figures are given by
// what the soak was doing (switching, scrolling, sending, a card, a call, pushes).
//
//   build/bench/app_soak [--minutes N] [--pushes-per-minute N]   (N minutes of use; default 120)
//
// Needs a display (run under tests/support/own_display.sh). Exits 1 when memory grew by more
// than 10 MB after the warm-up, a count grew, or the loop stalled for over 50 ms.
#include <glib.h>
#include <gst/gst.h>
#include <gtkmm.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/app_main.h"
#include "bench/push_load/loop_probe.h"
#include "bench/soak/soak_samples.h"
#include "bench/soak/soak_server.h"
#include "bench/support/app_bench.h"
#include "bench/support/server_process.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/session/token_cipher.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/calls/in_call_page.h"
#include "features/chat/call_slots.h"
#include "features/chat/message_list.h"
#include "features/composer/views/composer_input_field.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "plugins/audio_player_plugin.h"
#include "plugins/device_id_plugin.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "plugins/window_manager_plugin.h"
#include "tests/support/demo_data.h"
#include "tests/support/synth_keys.h"

// The application library's entry, built into this program: what the engine calls once the
// view is up.
extern "C" void larkbay_app_entry(const engine::EntryContext* context);

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 1040;
constexpr int kHeight = 720;
constexpr int kMinuteSteps = 60;  // manual-clock steps of a minute of use
constexpr auto kStepWall = 25ms;  // real loop run after each step
constexpr int kPushBatches = 6;   // a minute's pushes, in this many lots
constexpr int kSwitchAmong = 20;  // chats switched among, from the list's top
constexpr int kCardEvery = 10;    // minutes
constexpr int kCallEvery = 30;    // minutes
constexpr int kFirstCard = 3;     // the minute of each ten that brings a card
constexpr int kFirstCall = 6;     // the minute of each thirty that brings a call
constexpr auto kCallWait = 40s;  // ring (3 s), ICE and first frames
constexpr auto kInCall = 5000ms;
// The app's clock during start-up and calls: 1 s every so much real time. A call's is slow
// enough that the ring (50 s of the app's time) outlasts the friend's answer (3 s real).
constexpr auto kStartAdvance = 50ms;
constexpr auto kCallAdvance = 200ms;
constexpr int kSampleEvery = 10;  // minutes
constexpr int kFullWarmUp = 10;   // minutes
constexpr int kScrollSteps = 8;
constexpr auto kCardWall = 4s;  // the card's pieces come in real time
constexpr auto kStartWait = 60s;
constexpr auto kLoadWait = 10s;
constexpr double kMemoryLimitMb = 10;

struct Options {
  int minutes = 120;
  int pushesPerMinute = 30;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--minutes") o.minutes = std::max(1, std::atoi(argv[++i]));
    if (a == "--pushes-per-minute") o.pushesPerMinute = std::max(0, std::atoi(argv[++i]));
  }
  return o;
}

// The program's data, config and cache folders, before GLib reads the variables.
std::string privateHome() {
  gchar* dir = g_dir_make_tmp("larkbay-soak-XXXXXX", nullptr);
  const std::string home = dir ? dir : "/tmp";
  g_free(dir);
  for (const char* kind : {"data", "config", "cache"}) {
    const std::string path = home + "/" + kind;
    g_mkdir_with_parents(path.c_str(), 0700);
    const std::string var = std::string("XDG_") +
                            (kind[0] == 'd'   ? "DATA"
                             : kind[1] == 'o' ? "CONFIG"
                                              : "CACHE") +
                            "_HOME";
    g_setenv(var.c_str(), path.c_str(), TRUE);
  }
  return home;
}

// The addresses `make run` gives the program, at the soak's service; calls on loopback with
// GStreamer's test sources and no sound out.
void pointAt(const std::string& base) {
  for (const char* host : {"LARKBAY_STUN_HOST1", "LARKBAY_STUN_HOST2", "LARKBAY_STUN_HOST3",
                           "LARKBAY_TURN_HOST", "LARKBAY_ICE_LOCAL_ADDRESSES"}) {
    g_setenv(host, "127.0.0.1", TRUE);
  }
  g_setenv("LARKBAY_MEDIA_CAPTURE_SOURCE", "test", TRUE);
  g_setenv("LARKBAY_AUDIO_OUTPUT", "none", TRUE);
  const std::string ws = "ws" + base.substr(4) + "ws";
  g_setenv("LARKBAY_CHAT_API_BASE", base.c_str(), TRUE);
  g_setenv("LARKBAY_WEB_API_BASE", (base + "web/").c_str(), TRUE);
  g_setenv("LARKBAY_WEBSOCKET_URL", ws.c_str(), TRUE);
  for (const char* kind : {"FILE", "IMAGE", "VIDEO", "AUDIO"}) {
    std::string lower = kind;
    for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    g_setenv((std::string("LARKBAY_") + kind + "_CDN_BASE").c_str(),
             (base + "cdn/" + lower + "/").c_str(), TRUE);
  }
}

// Signs the demo user in by code and leaves the session where start-up finds it.
bool storeDemoSession() {
  core::ApiClient::instance().reloadBases();
  const std::string answer = core::blockOn(core::ApiClient::instance().json().postJson(
      "v1/user/verification-login", {{"mobile", soak::kDemoPhone}, {"captcha", soak::kDemoCode}}));
  const std::string token = core::parseJson(answer)["data"].value("token", "");
  if (token.empty()) return false;
  auto prefs = core::blockOn(core::Preferences::open(core::Preferences::defaultPath()));
  prefs->setString("secureToken", core::encryptToken(token));
  core::blockOn(prefs->flush());
  return true;
}

// The first mapped widget of type W that `matches`, in any top-level window.
template <typename W>
W* findIn(Gtk::Widget& root, const std::function<bool(W&)>& matches) {
  if (!root.get_mapped()) return nullptr;
  if (auto* w = dynamic_cast<W*>(&root); w && matches(*w)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* found = findIn<W>(*child, matches)) return found;
    }
  }
  return nullptr;
}
template <typename W>
W* findWidget(const std::function<bool(W&)>& matches = [](W&) { return true; }) {
  W* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l && !found; l = l->next) {
    found = findIn<W>(*Glib::wrap(GTK_WIDGET(l->data)), matches);
  }
  g_list_free(toplevels);
  return found;
}

void mappedScrollers(Gtk::Widget& root, std::vector<Gtk::ScrolledWindow*>& out) {
  if (!root.get_mapped()) return;
  if (auto* s = dynamic_cast<Gtk::ScrolledWindow*>(&root)) out.push_back(s);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) mappedScrollers(*child, out);
  }
}

class Soak {
 public:
  Soak(benchsupport::ServerProcess& server, const Options& options)
      : server_(server), options_(options) {}

  bool start() {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, kWidth, kHeight);
    view_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), view_);
    windowManager_ = std::make_unique<plugins::WindowManagerPlugin>(messenger_, window_);
    webrtc_ = std::make_unique<plugins::WebRtcPlugin>(messenger_);
    // No speaker here: the ring and voice messages play into a sink that keeps time.
    audio_ = std::make_unique<plugins::AudioPlayerPlugin>(messenger_, "fakesink sync=true");
    deviceIds_.push_back(
        std::make_unique<plugins::DeviceIdPlugin>(messenger_, plugins::DeviceIdPlugin::Kind::App));
    deviceIds_.push_back(std::make_unique<plugins::DeviceIdPlugin>(
        messenger_, plugins::DeviceIdPlugin::Kind::Unique));
    gtk_widget_show_all(GTK_WIDGET(window_));
    const engine::EntryContext context{engine::kEntryAbiVersion, {}, messenger_, view_};
    larkbay_app_entry(&context);
    return runUntil([&] { return rows().size() >= soak::kSoakChats; }, kStartWait, kStartAdvance);
  }

  void stop() {
    probe_.stop();
    windowManager_.reset();
    webrtc_.reset();
    audio_.reset();
    deviceIds_.clear();
    gtk_widget_destroy(GTK_WIDGET(window_));
    core::setPlatformMessenger(nullptr);
    benchsupport::pump();
  }

  // One minute of use.
  void minute(int m) {
    enter("switch");
    for (int i = 0; i < 2; ++i) switchChat(2 * m + i);
    enter("scroll");
    scrollAll();
    enter("send");
    if (m % 2 == 0) send(m);
    // The first of each comes inside the warm-up, whose figures do not count: the first
    // card and call load what they need once (GStreamer's elements, the card renderer).
    enter("card");
    if (m % kCardEvery == kFirstCard) card();
    enter("call");
    if (m % kCallEvery == kFirstCall) call();
    enter("pushes");
    for (int step = 0; step < kMinuteSteps; ++step) {
      if (step % (kMinuteSteps / kPushBatches) == 0 && options_.pushesPerMinute > 0) {
        server_.send("push " + std::to_string(options_.pushesPerMinute / kPushBatches));
      }
      clock_.advance(1s);
      runFor(kStepWall);
    }
  }

  // The loop's figures since the sample before (the first sample starts them afresh).
  soak::Sample sample(double minutes) {
    fold();
    soak::Sample s = soak::takeSample(minutes, static_cast<int>(clock_.pendingTimers()));
    s.stallMaxMs = period_.stallMaxMs;
    s.stallsOver50Ms = period_.stalls;
    s.busyMaxMs = period_.busyMaxMs;
    s.busyOver50Ms = period_.busy;
    period_ = {};
    if (!sampled_) phases_.clear();
    sampled_ = true;
    probe_.start();
    return s;
  }

  // The loop's figures after the first sample, by what the soak was doing.
  struct LoopFigures {
    double stallMaxMs = 0;
    int stalls = 0;
    double busyMaxMs = 0;
    int busy = 0;
  };
  const std::map<std::string, LoopFigures>& phases() const { return phases_; }

  int sends() const { return sends_; }
  int calls() const { return calls_; }
  int callsShown() const { return callsShown_; }
  int callsEnded() const { return callsEnded_; }
  int switches() const { return switches_; }
  int cards() const { return cards_; }
  int missedLoads() const { return missedLoads_; }

 private:
  // The probe's figures so far go to the period and the phase they belong to.
  void fold() {
    probe_.stop();
    const auto f = probe_.figures();
    for (LoopFigures* into : {&period_, &phases_[phase_]}) {
      into->stallMaxMs = std::max(into->stallMaxMs, f.maxMs);
      into->stalls += f.over50Ms;
      into->busyMaxMs = std::max(into->busyMaxMs, f.cpuMaxMs);
      into->busy += f.cpuOver50Ms;
    }
  }
  void enter(const char* phase) {
    fold();
    phase_ = phase;
    probe_.start();
  }

  const conversations::ConversationRows& rows() {
    return app::appContainer().get(conversations::conversationListProvider)->rows();
  }

  void switchChat(int n) {
    const auto& all = rows();
    if (all.empty()) return;
    const int among = std::min<int>(kSwitchAmong, static_cast<int>(all.size()));
    open(all[static_cast<std::size_t>(n % among)]);
  }

  void open(const conversations::ConversationRow& row) {
    if (!row) return;
    const std::string id = row->chatId;
    app::appContainer().get(conversations::currentChatProvider)->openChat(row);
    ++switches_;
    auto list = app::appContainer().get(chat::messageListProvider, id);
    if (!runUntil([&] { return !list->messages().empty(); }, kLoadWait, 0ms)) ++missedLoads_;
    runFor(100ms);
  }

  // Every scrolled list on screen (the open chat's messages, the conversation list) a few
  // steps down and back up, a frame's worth of loop between steps.
  void scrollAll() {
    std::vector<Gtk::ScrolledWindow*> scrollers;
    mappedScrollers(*Glib::wrap(GTK_WIDGET(window_)), scrollers);
    for (Gtk::ScrolledWindow* s : scrollers) {
      auto adj = s->get_vadjustment();
      if (adj->get_upper() - adj->get_page_size() <= 0) continue;
      const double home = adj->get_value();
      const double step = adj->get_page_size() / 3;
      for (int i = 1; i <= kScrollSteps; ++i) {
        adj->set_value(std::min(adj->get_upper() - adj->get_page_size(), home + i * step));
        runFor(16ms);
      }
      for (int i = kScrollSteps - 1; i >= 0; --i) {
        adj->set_value(std::max(adj->get_lower(), home + i * step));
        runFor(16ms);
      }
    }
  }

  // Typed into the open chat's composer and sent with Enter, as a user does.
  void send(int m) {
    auto* field = findWidget<composer::ComposerInputField>();
    if (!field) return;
    gtk_window_present(window_);
    field->textView()->grab_focus();
    field->textView()->get_buffer()->insert_at_cursor("第 " + std::to_string(m) +
                                                      " 分钟：收到，我看一下。");
    runFor(50ms);
    testsupport::pressKey(gtk_widget_get_window(GTK_WIDGET(window_)), GDK_KEY_Return);
    ++sends_;
    runFor(200ms);
  }

  void card() {
    open(
        app::appContainer().get(conversations::conversationListProvider)->findRow(soak::kAgentBot));
    server_.send("card");
    ++cards_;
    runFor(std::chrono::duration_cast<std::chrono::milliseconds>(kCardWall));
  }

  // A video call to the demo friend (an aiortc peer the service starts, who answers 3 s
  // into the ring), a few seconds of it, then hung up with the page's button.
  void call() {
    conversations::ConversationItem chat;
    chat.chatId = standin::kDemoCallFriendId;
    chat.chatType = proto::CT_P2P;
    ++calls_;
    chat::openCallPage(app::appContainer(), *Glib::wrap(view_), chat, {chat.chatId}, true);
    if (runUntil([&] { return findWidget<calls::InCallPage>() != nullptr; }, kCallWait,
                 kCallAdvance)) {
      ++callsShown_;
      runUntil([] { return false; }, kInCall, kCallAdvance);
    }
    const auto hangUp = [] {
      return findWidget<Gtk::Button>([](Gtk::Button& b) { return b.get_tooltip_text() == "挂断"; });
    };
    if (Gtk::Button* button = hangUp()) button->clicked();
    if (runUntil([&] { return !findWidget<calls::InCallPage>() && !hangUp(); }, kLoadWait,
                 kCallAdvance)) {
      ++callsEnded_;
    }
    runFor(500ms);
  }

  void runFor(std::chrono::milliseconds span) {
    runUntil([] { return false; }, span, 0ms);
  }

  // Runs the loop (blocking between events) until `done` or `limit` of real time; with
  // `advanceEvery`, the manual clock moves on 1 s every so often meanwhile (the timers of
  // start-up or of a call, which wait on the app's clock).
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds advanceEvery) {
    const bool advancing = advanceEvery.count() > 0;
    const gint64 end = g_get_monotonic_time() + limit.count() * 1000;
    gint64 nextAdvance = g_get_monotonic_time() + advanceEvery.count() * 1000;
    bool woke = false;
    const guint tick = g_timeout_add(
        10,
        [](gpointer w) -> gboolean {
          *static_cast<bool*>(w) = true;
          return G_SOURCE_CONTINUE;
        },
        &woke);
    bool met = done();
    while (!met && g_get_monotonic_time() < end) {
      g_main_context_iteration(nullptr, TRUE);
      if (advancing && g_get_monotonic_time() >= nextAdvance) {
        clock_.advance(1s);
        nextAdvance += advanceEvery.count() * 1000;
      }
      met = done();
    }
    g_source_remove(tick);
    return met;
  }

  benchsupport::ServerProcess& server_;
  const Options options_;
  core::ScopedManualClock clock_;
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  GtkWindow* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  std::unique_ptr<plugins::WindowManagerPlugin> windowManager_;
  std::unique_ptr<plugins::WebRtcPlugin> webrtc_;
  std::unique_ptr<plugins::AudioPlayerPlugin> audio_;
  std::vector<std::unique_ptr<plugins::DeviceIdPlugin>> deviceIds_;
  pushload::LoopProbe probe_;
  std::string phase_ = "start";
  LoopFigures period_;
  std::map<std::string, LoopFigures> phases_;
  bool sampled_ = false;
  int sends_ = 0;
  int switches_ = 0;
  int cards_ = 0;
  int missedLoads_ = 0;
  int calls_ = 0;
  int callsShown_ = 0;
  int callsEnded_ = 0;
};

void printSample(const char* label, const soak::Sample& s) {
  std::printf(
      "%-6s %5.0f min  rss %7.1f MB  private %7.1f MB  trimmed %7.1f MB  heap %7.1f MB  fds %4d  "
      "threads %3d"
      "  sources %4d  timers %4d  widgets %6d  stall_max %6.1f ms  stalls>50ms %d"
      "  busy_max %6.1f ms  busy>50ms %d\n",
      label, s.minutes, s.rssMb, s.privateMb, s.trimmedPrivateMb, s.heapMb, s.fds, s.threads,
      s.sources, s.timers, s.widgets, s.stallMaxMs, s.stallsOver50Ms, s.busyMaxMs, s.busyOver50Ms);
  std::fflush(stdout);
}

double loadAverage() {
  double load[1] = {0};
  getloadavg(load, 1);
  return load[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == soak::kServerFlag) return soak::runSoakServer();
  const Options options = parse(argc, argv);
  // SOAK_LOG=1 keeps the application's log on standard error (for looking into a failure).
  if (std::getenv("SOAK_LOG")) {
    app::keepAppLog(true);
    core::setAppLogSink([](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
  }
  const std::string home = privateHome();
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  gst_init(nullptr, nullptr);
  int failed = 0;
  {
    benchsupport::ServerProcess server({soak::kServerFlag});
    pointAt(server.baseUrl());
    if (!storeDemoSession()) {
      std::fprintf(stderr, "the demo user could not sign in\n");
      return 1;
    }
    const auto wallStart = std::chrono::steady_clock::now();
    std::printf("soak: %d minutes of use, %d pushes a minute, load %.2f\n", options.minutes,
                options.pushesPerMinute, loadAverage());
    Soak soak(server, options);
    if (!soak.start()) {
      std::fprintf(stderr, "the application did not show the conversation list (%zu rows, %s)\n",
                   app::appContainer().get(conversations::conversationListProvider)->rows().size(),
                   core::sessionToken.empty() ? "signed out" : "signed in");
      return 1;
    }
    const int warmUp = std::min(kFullWarmUp, std::max(1, options.minutes / 4));
    for (int m = 0; m < warmUp; ++m) soak.minute(m);
    std::vector<soak::Sample> samples{soak.sample(warmUp)};
    printSample("start", samples.back());
    for (int m = warmUp; m < options.minutes; ++m) {
      soak.minute(m);
      if ((m + 1) % kSampleEvery == 0 && m + 1 < options.minutes) {
        samples.push_back(soak.sample(m + 1));
        printSample("", samples.back());
      }
    }
    samples.push_back(soak.sample(options.minutes));
    printSample("end", samples.back());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    server.send("stats");
    const std::string stats = server.readLine("stats");
    const auto word = [&](int i) {
      return std::atoi(benchsupport::ServerProcess::word(stats, i).c_str());
    };

    const soak::Sample& a = samples.front();
    const soak::Sample& b = samples.back();
    double stallMax = 0;
    double busyMax = 0;
    int stalls = 0;
    int busy = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
      stallMax = std::max(stallMax, samples[i].stallMaxMs);
      busyMax = std::max(busyMax, samples[i].busyMaxMs);
      stalls += samples[i].stallsOver50Ms;
      busy += samples[i].busyOver50Ms;
    }
    const auto verdict = [&](const char* what, bool ok, const std::string& figures) {
      std::printf("%-28s %s  %s\n", what, ok ? "ok  " : "FAIL", figures.c_str());
      failed += ok ? 0 : 1;
    };
    char text[160];
    std::snprintf(text, sizeof text, "rss %+.1f MB, private %+.1f MB, heap %+.1f MB",
                  b.rssMb - a.rssMb, b.privateMb - a.privateMb, b.heapMb - a.heapMb);
    verdict("memory within 10 MB",
            b.rssMb - a.rssMb <= kMemoryLimitMb && b.privateMb - a.privateMb <= kMemoryLimitMb,
            text);
    const auto flat = [&](const char* what, int before, int after) {
      verdict(what, after <= before, std::to_string(before) + " -> " + std::to_string(after));
    };
    flat("descriptors flat", a.fds, b.fds);
    flat("threads flat", a.threads, b.threads);
    flat("GLib sources flat", a.sources, b.sources);
    flat("our timers flat", a.timers, b.timers);
    flat("widgets flat", a.widgets, b.widgets);
    std::snprintf(text, sizeof text, "max %.1f ms, %d over 50 ms", stallMax, stalls);
    verdict("no stall over 50 ms", stalls == 0, text);
    // On a shared machine a late wake-up may be another process's turn on the core; the
    // loop's own CPU between two wake-ups is the part that is ours.
    std::snprintf(text, sizeof text, "max %.1f ms, %d over 50 ms", busyMax, busy);
    verdict("no busy stretch over 50 ms", busy == 0, text);
    std::snprintf(text, sizeof text, "%d typed, %d reached the service", soak.sends(), word(2));
    verdict("every send arrived", word(2) >= soak.sends(), text);
    std::snprintf(text, sizeof text, "%d of %d switches", soak.switches() - soak.missedLoads(),
                  soak.switches());
    verdict("every chat loaded", soak.missedLoads() == 0, text);
    std::snprintf(text, sizeof text, "%d made, %d in call, %d ended", soak.calls(),
                  soak.callsShown(), soak.callsEnded());
    verdict("every call connected, ended",
            soak.callsShown() == soak.calls() && soak.callsEnded() == soak.calls(), text);
    std::snprintf(text, sizeof text, "%d links opened", word(3));
    verdict("one realtime link", word(3) == 1, text);
    for (const auto& [phase, f] : soak.phases()) {
      std::printf(
          "loop while %-7s stall max %6.1f ms, %3d over 50 ms; busy max %6.1f ms, %3d over 50 ms\n",
          phase.c_str(), f.stallMaxMs, f.stalls, f.busyMaxMs, f.busy);
    }
    std::printf("pushes %d, cards streamed %d of %d, wall %.0f s, load %.2f\n", word(1), word(4),
                soak.cards(), wall, loadAverage());
    soak.stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    std::fflush(stdout);
    // The application's holders outlive the soak's manual clock: the process ends here,
    // and the service's process ends with its closed input.
    _exit(failed == 0 ? 0 : 1);
  }
}
