// Typing into the composer field while it holds a 10,000-character text with mentions and
// emoji, in a 900 x 300 window, with draft sync on and 20 other chats' composers created.
//
//   BM_TypeIntoLongText/gap_ms:<g>/animations:<a>
//       keys pressed every g ms in the middle of the text (a letter, a Chinese character, a
//       blank, ...), each as a key event handed to GTK the way the window system delivers
//       it; one iteration = one key, timed from its delivery to the end of the first frame
//       clock paint in which the text view drew again (after-paint). The reported time is
//       that latency (manual time). With animations on (GTK's default) the scroll bar's
//       indicator fades after each key with frames of its own, and a key may wait for the
//       frame clock's next tick; with them off the clock is idle when a key arrives.
//
// Counters (ms unless named otherwise):
//   key_p50/p99/max_ms    key-to-frame wall time
//   cpu_p50/p99/max_ms    main thread CPU time over the same span
//   handle/wait/frame_p50_ms  the parts of the key time: the key's handlers, the wait for
//                         the frame clock, its update (layout and paint)
//   key_cpu_total_ms      main thread CPU per key over the whole gap (work left for after
//                         the frame, such as layout of lines off screen, counts too)
//   late_p99/max_ms       how late keys were delivered after their planned time (the main
//                         loop was still busy with the previous key)
//   frames_per_char       inputInfo frames the stand-in service received over the real
//                         realtime link, per typed character
//   paints_per_key        frame clock paints per key
//   text_chars, load1     text length; the 1-minute load average at the start
//
// The stand-in service runs in a child process so that receiving the frames does not count
// as the composer's time. Run under Xvfb:
//   xvfb-run -a build-rel/bench/composer_typing_bench
#include <benchmark/benchmark.h>
#include <glib-unix.h>
#include <gtkmm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/state/container.h"
#include "core/ws/websocket_service.h"
#include "features/composer/draft_mirror.h"
#include "features/composer/draft_sync.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/views/composer_input_field.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_service.h"
#include "tests/support/synth_keys.h"

namespace {

constexpr int kTextLength = 10000;
constexpr int kWidth = 900;
constexpr int kHeight = 300;
constexpr int kOtherChats = 20;
constexpr int kWarmUpKeys = 20;
constexpr int kMeasuredKeys = 400;
// The loop stops waiting this long before the next key is due, to plan it.
constexpr gint64 kDueAheadUs = 1000;
constexpr gint64 kWaitLimitUs = 10 * G_USEC_PER_SEC;
constexpr guint kTickMs = 5;
constexpr char kChat[] = "g-bench";

// The stand-in service in the child process: its addresses, and the count of inputInfo
// frames it received, asked for over a pipe.
struct ServiceProcess {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  std::string baseUrl;
  std::string wsUrl;
};

ServiceProcess* serviceProcess = nullptr;

std::string readLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void writeText(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void runServiceChild(int commands, int answers) {
  auto* loop = g_main_loop_new(nullptr, FALSE);
  {
    standin::StandinService service;
    // A link whose heartbeats go unanswered is dropped after 25 s, and its frames with it.
    service.setAnswerHeartbeats(true);
    int inputInfos = 0;
    service.onWebSocketText = [&inputInfos](const std::string& text) {
      const auto frame = nlohmann::json::parse(text, nullptr, false);
      if (frame.is_object() && frame.value("cmd", "") == composer::kInputInfoCommand) ++inputInfos;
    };
    writeText(answers, service.baseUrl() + "\n" + service.websocketUrl() + "\n");
    struct Watch {
      int commands, answers;
      int* count;
      GMainLoop* loop;
    } watch{commands, answers, &inputInfos, loop};
    g_unix_fd_add(
        commands, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        [](int fd, GIOCondition, gpointer p) -> gboolean {
          auto* w = static_cast<Watch*>(p);
          char c;
          if (read(fd, &c, 1) != 1) {
            g_main_loop_quit(w->loop);
            return G_SOURCE_REMOVE;
          }
          writeText(w->answers, std::to_string(*w->count) + "\n");
          return G_SOURCE_CONTINUE;
        },
        &watch);
    g_main_loop_run(loop);
  }
  _exit(0);
}

// Forked before GTK or any thread starts.
ServiceProcess startServiceProcess() {
  int down[2];
  int up[2];
  if (pipe(down) != 0 || pipe(up) != 0) std::abort();
  ServiceProcess p;
  p.pid = fork();
  if (p.pid == 0) {
    close(down[1]);
    close(up[0]);
    runServiceChild(down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  p.toChild = down[1];
  p.fromChild = up[0];
  p.baseUrl = readLine(p.fromChild);
  p.wsUrl = readLine(p.fromChild);
  return p;
}

int inputInfosReceived(ServiceProcess& p) {
  writeText(p.toChild, "?");
  return std::stoi(readLine(p.fromChild));
}

void stopServiceProcess(ServiceProcess& p) {
  close(p.toChild);
  close(p.fromChild);
  waitpid(p.pid, nullptr, 0);
}

double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Iterates the main loop until pred holds (false after kWaitLimitUs). With a tick the loop
// also wakes every tickMs to look again, for conditions no source of this process changes.
template <typename Pred>
bool iterateUntil(Pred pred, guint tickMs = 0) {
  const gint64 limit = g_get_monotonic_time() + kWaitLimitUs;
  const guint tick = tickMs ? g_timeout_add(
                                  tickMs, [](gpointer) -> gboolean { return TRUE; }, nullptr)
                            : 0;
  bool met = true;
  while (!pred()) {
    if (g_get_monotonic_time() > limit) {
      met = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  if (tick) g_source_remove(tick);
  return met;
}

// Runs the main loop until the monotonic clock reaches `at`.
void iterateUntilTime(gint64 at) {
  bool reached = false;
  GSource* wake = g_timeout_source_new(0);
  g_source_set_ready_time(wake, at);
  g_source_set_callback(
      wake,
      [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &reached, nullptr);
  g_source_attach(wake, nullptr);
  iterateUntil([&] { return reached; });
  g_source_destroy(wake);
  g_source_unref(wake);
}

// Lines of Chinese and Latin text with a mention every few lines and emoji in between.
void fillLongText(composer::MentionTextController& c) {
  c.setText("", composer::TextSelection::collapsed(0));
  int line = 0;
  while (c.length() < kTextLength) {
    composer::insertAtCursor(c, "第" + std::to_string(line) + "行：今天的会议改到下午三点 ok ");
    if (line % 3 == 0) composer::insertMention(c, "@陈静", "100002");
    if (line % 2 == 0) composer::insertAtCursor(c, "\U0001F600\U0001F44D\U0001F3FD ");
    composer::insertAtCursor(c, "\n");
    ++line;
  }
}

// One planned key: when it is due, when it went in, and what its frame cost.
struct KeyRun {
  gint64 planned = 0;
  gint64 delivered = 0;
  double threadCpuAtDelivery = 0;
  gint64 handled = 0;  // the key's handlers returned
  double handledCpu = 0;
  gint64 frameStarted = 0;  // the first frame clock update after that began
  bool pending = false;     // delivered, its frame not painted yet
  bool viewDrawn = false;
  double wallMs = 0;
  double cpuMs = 0;
  bool done = false;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

bool connectLink(ServiceProcess& p) {
  core::Settings s = core::settings();
  s.chatApiBase = p.baseUrl;
  s.websocketUrl = p.wsUrl;
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  auto& link = core::WebSocketService::instance();
  link.onAfterConnect = []() -> core::Task<void> { co_return; };
  link.startConnect();
  return iterateUntil([&] { return link.isConnected(); }, kTickMs);
}

void BM_TypeIntoLongText(benchmark::State& state) {
  const gint64 gapUs = state.range(0) * 1000;
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", state.range(1) ? TRUE : FALSE,
               nullptr);
  const double load1 = benchsupport::loadAverage();
  if (!connectLink(*serviceProcess)) {
    state.SkipWithError("the realtime link to the stand-in did not connect");
    return;
  }
  const int framesBefore = inputInfosReceived(*serviceProcess);

  core::Container container;
  container.get(composer::draftSyncProvider)->setEnabled(true);
  for (int i = 0; i < kOtherChats; ++i) {
    container.get(composer::mentionTextControllerProvider, "other-" + std::to_string(i));
  }
  auto row = std::make_shared<conversations::ConversationItem>();
  row->chatId = kChat;
  row->chatType = proto::CT_GROUP;
  container.get(conversations::currentChatProvider)->setState(row);
  auto& controller = *container.get(composer::mentionTextControllerProvider, kChat);
  fillLongText(controller);

  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  auto* field = Gtk::make_managed<composer::ComposerInputField>(container);
  window.add(*field);
  window.show_all();

  KeyRun key;
  int paints = 0;
  field->textView()->signal_draw().connect(
      [&key](const Cairo::RefPtr<Cairo::Context>&) {
        if (key.pending) key.viewDrawn = true;
        return false;
      },
      true);
  GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
  struct PaintWatch {
    KeyRun* key;
    int* paints;
  } watch{&key, &paints};
  const gulong afterPaint =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                         auto* w = static_cast<PaintWatch*>(p);
                         ++*w->paints;
                         KeyRun& k = *w->key;
                         if (!k.pending || !k.viewDrawn) return;
                         k.wallMs = static_cast<double>(g_get_monotonic_time() - k.delivered) / 1e3;
                         k.cpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - k.threadCpuAtDelivery;
                         k.pending = false;
                         k.done = true;
                       }),
                       &watch);
  const gulong beforePaint =
      g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                         KeyRun& k = *static_cast<KeyRun*>(p);
                         if (k.pending && k.handled && !k.frameStarted) {
                           k.frameStarted = g_get_monotonic_time();
                         }
                       }),
                       &key);
  iterateUntil([&] { return paints > 0; }, kTickMs);
  // Type in the middle of the text, where every later line moves.
  controller.moveCursorTo(controller.length() / 2);
  field->textView()->grab_focus();
  benchsupport::pump();
  const int textChars = controller.length();

  const gunichar letters[] = {'a', 0x4F60, 'b', 0x597D, ' ', 'c', 0x4EEC, 0xFF0C};
  std::vector<double> wall, cpu, late, handling, handlingCpu, frameWait, framePhase;
  int typed = 0;
  const double keysCpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
  double measuredCpuStart = keysCpuStart;
  gint64 planned = g_get_monotonic_time() + gapUs;
  const auto typeOne = [&](int index) {
    key = KeyRun{.planned = planned};
    // The key is due at `planned`; a busy loop delivers it late.
    GSource* due = g_timeout_source_new(0);
    g_source_set_ready_time(due, planned);
    struct Due {
      KeyRun* key;
      Gtk::Window* window;
      gunichar ch;
    } d{&key, &window, letters[index % std::size(letters)]};
    g_source_set_callback(
        due,
        [](gpointer p) -> gboolean {
          auto* x = static_cast<Due*>(p);
          x->key->delivered = g_get_monotonic_time();
          x->key->threadCpuAtDelivery = cpuMs(CLOCK_THREAD_CPUTIME_ID);
          x->key->pending = true;
          testsupport::typeCharacter(x->window->get_window()->gobj(), x->ch);
          x->key->handled = g_get_monotonic_time();
          x->key->handledCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - x->key->threadCpuAtDelivery;
          return G_SOURCE_REMOVE;
        },
        &d, nullptr);
    g_source_attach(due, nullptr);
    g_source_unref(due);
    const bool painted = iterateUntil([&] { return key.done; });
    planned += gapUs;
    // The rest of the gap: whatever the key left for later runs here.
    iterateUntilTime(planned - kDueAheadUs);
    return painted;
  };
  for (int i = 0; i < kWarmUpKeys; ++i) typeOne(typed++);
  measuredCpuStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
  const int paintsBefore = paints;
  for (auto _ : state) {
    if (!typeOne(typed++)) {
      state.SkipWithError("a key's frame was never painted");
      break;
    }
    wall.push_back(key.wallMs);
    cpu.push_back(key.cpuMs);
    late.push_back(static_cast<double>(key.delivered - key.planned) / 1e3);
    handling.push_back(static_cast<double>(key.handled - key.delivered) / 1e3);
    handlingCpu.push_back(key.handledCpu);
    frameWait.push_back(static_cast<double>(key.frameStarted - key.handled) / 1e3);
    framePhase.push_back(wall.back() - handling.back() - frameWait.back());
    state.SetIterationTime(key.wallMs / 1e3);
  }
  const double measuredCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - measuredCpuStart;
  const int measuredPaints = paints - paintsBefore;
  g_signal_handler_disconnect(clock, afterPaint);
  g_signal_handler_disconnect(clock, beforePaint);

  // Every frame sent has reached the stand-in once the count stops short of nothing.
  int frames = 0;
  iterateUntil(
      [&] {
        frames = inputInfosReceived(*serviceProcess) - framesBefore;
        return frames >= typed;
      },
      kTickMs);
  benchsupport::pump();
  frames = inputInfosReceived(*serviceProcess) - framesBefore;

  state.counters["key_p50_ms"] = percentile(wall, 0.5);
  state.counters["key_p99_ms"] = percentile(wall, 0.99);
  state.counters["key_max_ms"] = percentile(wall, 1.0);
  state.counters["cpu_p50_ms"] = percentile(cpu, 0.5);
  state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
  state.counters["cpu_max_ms"] = percentile(cpu, 1.0);
  state.counters["handle_p50_ms"] = percentile(handling, 0.5);
  state.counters["handle_cpu_p50_ms"] = percentile(handlingCpu, 0.5);
  state.counters["wait_p50_ms"] = percentile(frameWait, 0.5);
  state.counters["frame_p50_ms"] = percentile(framePhase, 0.5);
  state.counters["key_cpu_total_ms"] = wall.empty() ? 0 : measuredCpu / wall.size();
  state.counters["late_p99_ms"] = percentile(late, 0.99);
  state.counters["late_max_ms"] = percentile(late, 1.0);
  state.counters["frames_per_char"] = typed ? static_cast<double>(frames) / typed : 0;
  state.counters["text_chars"] = textChars;
  state.counters["paints_per_key"] =
      wall.empty() ? 0 : static_cast<double>(measuredPaints) / wall.size();
  state.counters["load1"] = load1;
  state.counters["rss_mb"] = benchsupport::rssMb();
}
BENCHMARK(BM_TypeIntoLongText)
    ->ArgNames({"gap_ms", "animations"})
    ->Args({50, 1})
    ->Args({50, 0})
    ->Iterations(kMeasuredKeys)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Draft sync writes its preference: keep it out of the user's store.
  char dataDir[] = "/tmp/composer-bench-XXXXXX";
  if (mkdtemp(dataDir)) setenv("XDG_DATA_HOME", dataDir, 1);
  ServiceProcess service = startServiceProcess();
  serviceProcess = &service;
  if (!benchsupport::initGtk(argc, argv)) return 1;
  // A steady caret: its blinking would add frames of its own between the keys.
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
  core::deviceIdValue() = "device-bench";
  const int rc = benchsupport::runBenchmarks(argc, argv);
  stopServiceProcess(service);
  std::filesystem::remove_all(dataDir);
  return rc;
}
