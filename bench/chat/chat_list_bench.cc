// The chat message list with the real message rows over a group chat of 10,000 loaded text
// messages, in a 720 x 800 window.
//
//   BM_SwitchChats             switch_p50_ms / switch_max_ms (wall) and cpu_*: 20 switches
//                              between two such chats, each up to its first frame;
//                              idle_fill_cpu_p50_ms: the margin rows bound after it;
//                              rows_built / rows_rebound over the switches
//   BM_OpenChat                open_p50_ms / open_max_ms (wall) and cpu_*: a click on a chat
//                              whose 10,000 messages are loaded (as a tap on its row opens
//                              it, with the loads that starts) up to the settled screen: its
//                              reload answered from the stand-in (5 newer messages) and shown
//   BM_ScrollChatList/<step>   opens the chat (open_ms: the list built over the loaded
//                              messages up to its first frame), then scrolls from the newest
//                              message towards the oldest in steps of `step` pixels; one frame
//                              = the adjustment moves, then layout and drawing
//   BM_ScrollChatListWithMenus/<step>  the same with the message menus installed, as the app
//                              runs: every bubble sits in its right-click menu
//   BM_MessageMenuOpen         menu_p50_ms / menu_max_ms: a right-click on a shown bubble up to
//                              its menu mapped and the next frame drawn, over 30 bubbles
//
// Counters: frame p50/p99/max in ms (wall), cpu_mean_ms/cpu_p50_ms/cpu_p99_ms (the same
// frames' CPU time on this thread: without the waits of a loaded machine), rows_built (row
// contents made), rows_rebound (recycled rows shown another message), rss_mb after the run,
// rss_before_mb before the messages were made, rss_growth_mb (of which rss_messages_mb for the
// loaded messages before the view was made and rss_open_mb for the view up to its first frame),
// load_avg (the one-minute load average when the run ended). Steps: 40 px is a steady reading
// scroll (2,400 px/s at 60 frames a second), 120 px a fling, 400 px a drag of the scroll bar.
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/chat_list_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_context.h"
#include "features/chat/message_list.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/message_menu_slots.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/message_context_menu.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kWidth = 720;
constexpr int kViewportHeight = 800;
constexpr int kMaxFrames = 1500;
// The chat switches: scrolled this many 40 px frames back first, then switched this often.
constexpr int kSwitchScrollFrames = 75;
constexpr int kSwitches = 20;
constexpr auto kOpenTimeout = std::chrono::seconds(10);

// Draws Chinese text once, so that loading the CJK fonts (over 10 MB of mapped font files,
// paid once per process by whatever shows text first) is not counted as the chat's memory.
void warmUpFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  Gtk::Window window;
  Gtk::Label label("第 1 条消息：今天的发布计划照常进行，成员 😀 12:30");
  window.add(label);
  window.show_all();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
  benchsupport::frame(window, surface);
}

std::vector<core::MessageItem> history() {
  std::vector<core::MessageItem> items;
  items.reserve(kMessages);
  for (int i = 0; i < kMessages; ++i) {
    const int sequence = kMessages - i;
    core::MessageItem m;
    m.msgId = "msg-" + std::to_string(sequence);
    m.sequence = sequence;
    m.contentType = proto::CONTENT_TYPE_TEXT;
    m.position = i % 3 == 0 ? "right" : "left";
    m.senderId = "u-" + std::to_string(i % 7);
    m.nickname = "成员 " + std::to_string(i % 7);
    m.sendTime = 1765800000 - i * 30;
    std::string text = "第 " + std::to_string(sequence) + " 条消息：今天的发布计划照常进行";
    if (i % 4 == 0) text += "，请大家在下班前把各自负责的部分检查一遍，有问题随时在群里说。";
    m.content.set_text(text);
    items.push_back(std::move(m));
  }
  return items;
}

// The stand-in the rows' requests go to (avatars, group bots), with a signed-in session.
struct BenchService {
  BenchService() {
    standin::serveDefaultAvatar(service);
    benchsupport::useStandin(service.baseUrl());
  }
  standin::StandinService service;
};

void openChat(core::Container& container, const std::string& chatId) {
  auto row = std::make_shared<conversations::ConversationItem>();
  row->chatId = chatId;
  row->chatType = proto::CT_GROUP;
  container.get(conversations::currentChatProvider)->setState(row);
}

// The message menus for the run of one benchmark, as the app's start-up fills them.
struct MenusInstalled {
  explicit MenusInstalled(bool on) : on(on) {
    if (on) chat::installMessageMenus();
  }
  ~MenusInstalled() {
    if (!on) return;
    chat::bubbleSlots().messageContextMenu = {};
    chat::rowSlots().wrapInMessageMenu = {};
    chat::messageMenuSlots() = {};
  }
  bool on;
};

void scrollChatList(benchmark::State& state, bool menus) {
  MenusInstalled installed(menus);
  const double step = static_cast<double>(state.range(0));
  std::vector<double> frames;
  std::vector<double> cpu;
  double openMs = 0;
  int built = 0;
  int rebound = 0;
  double rssBefore = 0;
  for (auto _ : state) {
    BenchService service;
    core::Container container;
    warmUpFonts();
    rssBefore = benchsupport::rssMb();
    openChat(container, "g-bench");
    container.get(chat::messageListProvider, std::string("g-bench"))
        ->applySequencePage(0, history(), kMessages);
    const double rssMessages = benchsupport::rssMb();

    Gtk::Window window;
    window.set_default_size(kWidth, kViewportHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
    const auto start = std::chrono::steady_clock::now();
    auto view = std::make_unique<chat::ChatMessageList>(container);
    window.add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
    openMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["rss_open_mb"] = benchsupport::rssMb() - rssMessages;

    // Offsets grow from the newest message (bottom) towards the oldest (top).
    auto adj = view->scroller().get_vadjustment();
    frames.clear();
    cpu.clear();
    for (int f = 0; f < kMaxFrames && adj->get_value() > 0; ++f) {
      const double cpuStart = benchsupport::threadCpuMs();
      frames.push_back(benchsupport::timedFrame(
          window, surface, [&] { adj->set_value(std::max(0.0, adj->get_value() - step)); }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
    }
    built = view->model().builtRows();
    rebound = view->model().reboundRows();
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssBefore;
    state.counters["rss_messages_mb"] = rssMessages - rssBefore;
    window.remove();
    view.reset();
    benchsupport::pump();
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  benchsupport::reportCpu(state, std::move(cpu));
  state.counters["load_avg"] = benchsupport::loadAverage();
  state.counters["rows_built"] = built;
  state.counters["rows_rebound"] = rebound;
  state.counters["open_ms"] = openMs;
}
void BM_ScrollChatList(benchmark::State& state) { scrollChatList(state, false); }
void BM_ScrollChatListWithMenus(benchmark::State& state) { scrollChatList(state, true); }
BENCHMARK(BM_ScrollChatList)
    ->Arg(40)
    ->Arg(120)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ScrollChatListWithMenus)
    ->Arg(40)
    ->Arg(120)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void collectMenus(Gtk::Widget& w, std::vector<chat::MessageContextMenu*>& out) {
  if (auto* menu = dynamic_cast<chat::MessageContextMenu*>(&w)) {
    if (menu->get_mapped()) out.push_back(menu);
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) collectMenus(*child, out);
  }
}

// A secondary-button press or release from the pointer, as the window system sends it.
void sendSecondary(Gtk::Widget& widget, GdkEventType type) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = widget.get_window()->gobj();
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.button = 3;
  event->button.x = event->button.y = 8;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  event->button.x_root = ox + 8;
  event->button.y_root = oy + 8;
  event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON3_MASK : 0;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

void BM_MessageMenuOpen(benchmark::State& state) {
  constexpr int kMenuOpens = 30;
  MenusInstalled installed(true);
  std::vector<double> opens;
  for (auto _ : state) {
    BenchService service;
    core::Container container;
    warmUpFonts();
    openChat(container, "g-bench");
    container.get(chat::messageListProvider, std::string("g-bench"))
        ->applySequencePage(0, history(), kMessages);
    Gtk::Window window;
    window.set_default_size(kWidth, kViewportHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
    auto view = std::make_unique<chat::ChatMessageList>(container);
    window.add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
    benchsupport::pump();
    auto adj = view->scroller().get_vadjustment();
    for (int i = 0; i < kMenuOpens; ++i) {
      std::vector<chat::MessageContextMenu*> menus;
      collectMenus(*view, menus);
      if (menus.empty()) break;
      chat::MessageContextMenu* menu = menus[static_cast<std::size_t>(i) % menus.size()];
      const auto start = std::chrono::steady_clock::now();
      sendSecondary(*menu, GDK_BUTTON_PRESS);
      sendSecondary(*menu, GDK_BUTTON_RELEASE);
      app::NativeMenuSession* session = menu->nativeSession();
      GtkWidget* root = session ? app::nativeRootMenu(*session) : nullptr;
      for (int spins = 0; root && !gtk_widget_get_mapped(root) && spins < 1000; ++spins) {
        g_main_context_iteration(nullptr, FALSE);
      }
      benchsupport::frame(window, surface);
      opens.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (!root || !menu->menuOpen()) state.SkipWithError("no menu opened");
      menu->closeMenu();
      benchsupport::pump();
      // Another stretch of the chat for the next right-click.
      adj->set_value(std::max(0.0, adj->get_value() - 600));
      benchsupport::frame(window, surface);
    }
    window.remove();
    view.reset();
    benchsupport::pump();
  }
  if (opens.empty()) return;
  std::sort(opens.begin(), opens.end());
  state.counters["menu_p50_ms"] = opens[opens.size() / 2];
  state.counters["menu_max_ms"] = opens.back();
  state.counters["load_avg"] = benchsupport::loadAverage();
}
BENCHMARK(BM_MessageMenuOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The change, then layout and drawing as the frame clock does them, before the loop runs
// what waits for idle time; the time in ms.
template <typename Change>
double firstFrame(Gtk::Window& window, const Cairo::RefPtr<Cairo::ImageSurface>& surface,
                  Change&& change) {
  constexpr int kLayoutPasses = 2;
  const auto start = std::chrono::steady_clock::now();
  change();
  for (int pass = 0; pass < kLayoutPasses; ++pass) {
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  }
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Switches between two group chats of 10,000 loaded messages each, after scrolling the first
// a few screens back, so that the rows the list keeps belong to the chat being left. One
// switch = the open chat changes, then layout and drawing of its first frame; the rows of
// the margin beyond the viewport that the list binds when the loop is next idle are counted
// apart (idle_fill_cpu_p50_ms).
void BM_SwitchChats(benchmark::State& state) {
  std::vector<double> switches;
  std::vector<double> cpu;
  std::vector<double> fill;
  for (auto _ : state) {
    BenchService service;
    core::Container container;
    warmUpFonts();
    for (const char* chatId : {"g-a", "g-b"}) {
      container.get(chat::messageListProvider, std::string(chatId))
          ->applySequencePage(0, history(), kMessages);
    }
    openChat(container, "g-a");
    Gtk::Window window;
    window.set_default_size(kWidth, kViewportHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
    auto view = std::make_unique<chat::ChatMessageList>(container);
    window.add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
    auto adj = view->scroller().get_vadjustment();
    for (int f = 0; f < kSwitchScrollFrames; ++f) {
      benchsupport::timedFrame(window, surface, [&] { adj->set_value(adj->get_value() - 40); });
    }
    switches.clear();
    cpu.clear();
    fill.clear();
    const int builtBefore = view->model().builtRows();
    const int reboundBefore = view->model().reboundRows();
    for (int i = 0; i < kSwitches; ++i) {
      const double cpuStart = benchsupport::threadCpuMs();
      switches.push_back(
          firstFrame(window, surface, [&] { openChat(container, i % 2 == 0 ? "g-b" : "g-a"); }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
      // What the switch left for the idle loop (the rows beyond the viewport), then requests.
      const double fillStart = benchsupport::threadCpuMs();
      benchsupport::frame(window, surface);
      fill.push_back(benchsupport::threadCpuMs() - fillStart);
      benchsupport::pump();
    }
    state.counters["rows_built"] = view->model().builtRows() - builtBefore;
    state.counters["rows_rebound"] = view->model().reboundRows() - reboundBefore;
    window.remove();
    view.reset();
    benchsupport::pump();
  }
  std::sort(switches.begin(), switches.end());
  state.counters["switch_p50_ms"] = switches[switches.size() / 2];
  state.counters["switch_max_ms"] = switches.back();
  std::sort(fill.begin(), fill.end());
  state.counters["idle_fill_cpu_p50_ms"] = fill[fill.size() / 2];
  benchsupport::reportCpu(state, std::move(cpu));
  state.counters["load_avg"] = benchsupport::loadAverage();
}
BENCHMARK(BM_SwitchChats)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opens chats whose 10,000 messages are loaded, as a tap on a conversation row does: the
// chat becomes current and its loads start; the stand-in has 5 messages newer than the
// loaded ones. One open = the click up to the frame after the reload's answer is shown.
void BM_OpenChat(benchmark::State& state) {
  constexpr int kNewer = 5;
  constexpr int kOpens = 10;
  std::vector<double> opens;
  std::vector<double> cpu;
  for (auto _ : state) {
    BenchService service;
    standin::MessagesStandin messages(service.service);
    core::Container container;
    warmUpFonts();
    conversations::chatSlots().loadChatContext = &chat::loadChatContext;
    core::deviceIdValue() = "bench-device";  // the message requests carry it
    const std::vector<core::MessageItem> loaded = history();
    std::vector<proto::MsgListResponseMsgItem> served;
    for (int s = 1; s <= kMessages + kNewer; ++s) {
      served.push_back(standin::messageEntry("msg-" + std::to_string(s), s, "新消息"));
    }
    std::vector<std::string> chats;
    for (int i = 0; i <= kOpens; ++i) chats.push_back("g-open-" + std::to_string(i));
    for (const auto& chatId : chats) {
      messages.setHistory(chatId, served);
      container.get(chat::messageListProvider, chatId)->applySequencePage(0, loaded, kMessages);
    }
    openChat(container, chats[0]);
    Gtk::Window window;
    window.set_default_size(kWidth, kViewportHeight);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kViewportHeight);
    auto view = std::make_unique<chat::ChatMessageList>(container);
    window.add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
    opens.clear();
    cpu.clear();
    for (int i = 1; i <= kOpens; ++i) {
      auto list = container.get(chat::messageListProvider, chats[i]);
      auto row = std::make_shared<conversations::ConversationItem>();
      row->chatId = chats[i];
      row->chatType = proto::CT_GROUP;
      const double cpuStart = benchsupport::threadCpuMs();
      const auto start = std::chrono::steady_clock::now();
      container.get(conversations::currentChatProvider)->openChat(row);
      benchsupport::frame(window, surface);  // the loaded page, at once
      const auto deadline = start + kOpenTimeout;
      while (list->messages().size() < static_cast<std::size_t>(kMessages + kNewer) &&
             std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(100);
      }
      if (list->messages().size() < static_cast<std::size_t>(kMessages + kNewer)) {
        std::fprintf(stderr, "size %zu, by-sequence asks %zu:", list->messages().size(),
                     messages.bySeqRequests().size());
        for (const auto& r : service.service.requests())
          std::fprintf(stderr, " %s", r.path.c_str());
        std::fprintf(stderr, "\n");
        state.SkipWithError("the reload did not arrive");
        return;
      }
      benchsupport::frame(window, surface);
      opens.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
      benchsupport::pump();
    }
    window.remove();
    view.reset();
    benchsupport::pump();
    conversations::chatSlots().loadChatContext = {};
    core::deviceIdValue().clear();
  }
  std::sort(opens.begin(), opens.end());
  state.counters["open_p50_ms"] = opens[opens.size() / 2];
  state.counters["open_max_ms"] = opens.back();
  benchsupport::reportCpu(state, std::move(cpu));
  state.counters["load_avg"] = benchsupport::loadAverage();
}
BENCHMARK(BM_OpenChat)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
