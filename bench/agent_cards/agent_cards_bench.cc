// Agent cards as users feel them, in a 720 x 800 window:
//
//   BM_StreamCard      a 50 KB card (Markdown around three surfaces whose data models are
//                      updated as it goes) arriving as 500 stream pushes; one frame = the
//                      piece joins the message list, the card parses it, then layout and
//                      drawing. piece_p99_ms over all pieces, and first_p99_ms / last_p99_ms
//                      over the first and the last 100, to show the cost does not grow with
//                      the card; cpu_* the same frames' CPU time.
//   BM_FormSurface     a surface of 500 components (a form of inputs and checks around a
//                      List whose template repeats over 10,000 entries) built (build_ms),
//                      scrolled in 120 px steps (frame p50/p99/max), and one data update
//                      (touched = bound nodes redrawn by it, of widgets_built); then the
//                      list, which scrolls inside the card, in 120 px steps (list_p50_ms,
//                      list_p99_ms; list_widgets_built: widgets made by then).
//   BM_ScrollCards     a chat of 500 cards opened (open_ms) and scrolled from the newest to
//                      the oldest in 120 px steps; frame p50/p99/max.
//
// Run under Xvfb:  xvfb-run -a build-rel/bench/agent_cards_bench
#include <benchmark/benchmark.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "bench/support/cpu_time.h"
#include "bench/support/frame_timing.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/agent_cards/a2ui/messages.h"
#include "features/agent_cards/agent_catalog.h"
#include "features/agent_cards/install.h"
#include "features/agent_cards/views/a2ui_message_bubble.h"
#include "features/agent_cards/views/a2ui_surface_view.h"
#include "features/chat/message_list.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_service.h"
#include "ui/lists/lazy_list.h"

namespace {

constexpr int kCardWidth = 720;
constexpr int kCardViewport = 800;
// 51,200 bytes is a lower bound: longCardText() stops after the round that reaches it, so the card
// comes out slightly longer.
constexpr std::size_t kCardBytes = 50 * 1024;
constexpr int kCardPieces = 500;
constexpr int kCardsInChat = 500;
constexpr int kEdgePieces = 100;
// Caps a scroll at 1,500 x 120 = 180,000 px. Content longer than that is measured over its first
// 180,000 px, and the frame counters then say nothing about the rest.
constexpr int kMaxScrollFrames = 1500;
// Names the catalog in the surfaces made by benchSurface(). BM_FormSurface uses the a2ui constant
// directly, so a change here does not reach it.
constexpr const char* kBenchCatalog = a2ui::kBasicCatalogId;

// Returns two JSON messages back to back: the surface is created first, then filled with
// components that refer to it by id. The id is pasted in unescaped and must hold no quotes or
// backslashes. The title and the rows are bound to paths, so they have nothing to show until
// benchData() sends values for /title and /rows.
std::string benchSurface(const std::string& id) {
  return R"({"version":"v0.9","createSurface":{"surfaceId":")" + id + R"(","catalogId":")" +
         kBenchCatalog + R"("}})" + R"({"version":"v0.9","updateComponents":{"surfaceId":")" + id +
         R"(","components":[{"id":"root","component":"Card","child":"col"},)"
         R"({"id":"col","component":"Column","children":["title","rows"]},)"
         R"({"id":"title","component":"Text","text":{"path":"/title"},"variant":"h3"},)"
         R"({"id":"rows","component":"List","children":{"componentId":"r","path":"/rows"}},)"
         R"({"id":"r","component":"Text","text":{"path":"t"}}]}})";
}

// `value` is pasted in as JSON text, so a caller passes a string with its own quotes ("\"标题\"")
// and an array or object as it is. `id` and `path` go inside quotes and are not escaped.
std::string benchData(const std::string& id, const std::string& path, const std::string& value) {
  return R"({"version":"v0.9","updateDataModel":{"surfaceId":")" + id + R"(","path":")" + path +
         R"(","value":)" + value + "}}";
}

// Markdown paragraphs with three surfaces, each updated again further on.
std::string longCardText() {
  const std::string paragraph =
      "这是一段较长的说明文字，介绍本次查询的结果与注意事项，**重点**会加粗显示。\n\n";
  std::string text;
  int surface = 0;
  int update = 0;
  // Each round adds a paragraph and then perhaps a surface or an update, so the surfaces lie
  // spread through the text. Nothing here is random: each run streams the same card.
  while (text.size() < kCardBytes) {
    text += paragraph;
    // The thresholds are quarters of the card: s0 comes once the text passes 12,800 bytes, s1
    // after 25,600 and s2 after 38,400. The second condition stops it at three.
    if (text.size() > (surface + 1) * kCardBytes / 4 && surface < 3) {
      const std::string id = "s" + std::to_string(surface++);
      text += benchSurface(id) + benchData(id, "/title", "\"面板 " + id + "\"") +
              benchData(id, "/rows", R"([{"t":"第一行"},{"t":"第二行"}])") + "\n\n";
    }
    // The length modulo 7 serves as a repeatable way to scatter the updates. `surface > 0` keeps
    // updates from preceding the first surface, and also keeps the modulo below from dividing by
    // zero.
    if (surface > 0 && text.size() % 7 == 0) {
      // Takes the surfaces made so far in turn: with two of them, updates 0, 1, 2 go to s0, s1,
      // s0.
      const std::string id = "s" + std::to_string(update++ % surface);
      // As in JSON Pointer, "-" stands for the place after the last element, so an update adds a
      // row and the lists grow while the card streams.
      text += benchData(id, "/rows/-", R"({"t":"新的一行"})") + "\n\n";
    }
  }
  return text;
}

// Cuts the text into at most `count` pieces that join up to exactly the same text. The size is
// rounded up by one byte, so there can be fewer: 1,000 bytes with a count of 300 give size 4 and
// 250 pieces. `count` must not be zero, and an empty text gives no pieces.
std::vector<std::string> piecesOf(const std::string& text, int count) {
  std::vector<std::string> pieces;
  const std::size_t size = text.size() / count + 1;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = std::min(size, text.size() - at);
    while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
    pieces.push_back(text.substr(at, n));
    at += n;
  }
  return pieces;
}

struct CardBenchService {
  CardBenchService() {
    standin::serveDefaultAvatar(service);
    benchsupport::useStandin(service.baseUrl());
  }
  standin::StandinService service;
};

// Makes a bot conversation the current chat. The chat id has to equal the key given to
// messageListProvider ("bot" in both callers), or the open chat and the filled message list would
// be different ones.
void openBotChat(core::Container& container, const std::string& chatId) {
  auto row = std::make_shared<conversations::ConversationItem>();
  row->chatId = chatId;
  row->chatType = proto::CT_BOT;
  container.get(conversations::currentChatProvider)->setState(row);
}

// Builds a message as if the bot had sent it, with the A2UI content type and the whole card source
// as its text. Message ids must differ within a chat, because the stream benchmark finds and
// extends its card by id.
core::MessageItem cardMessage(const std::string& msgId, std::int64_t sequence,
                              const std::string& text) {
  core::MessageItem m;
  m.msgId = msgId;
  m.sequence = sequence;
  m.contentType = proto::CONTENT_TYPE_A2UI;
  m.position = "left";
  m.senderId = "bot";
  m.nickname = "智能助手";
  m.senderType = proto::SENDER_TYPE_BOT;
  // Time rises with the sequence number, so ordering by either gives the same list.
  m.sendTime = 1765800000 + sequence;
  m.content.set_text(text);
  return m;
}

// Sorts its own copy, so the caller's samples stay in the order they were taken. The index is
// rounded down: 100 samples give 0.99 x 99 = 98.01, hence index 98, the second largest. The check
// for empty input also keeps size() - 1 from wrapping around.
double p99Of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(0.99 * (v.size() - 1))];
}

// Piece 0 creates the message and is drawn before timing starts; the remaining pieces are pushed
// into the same message one per frame. `frames` and `cpu` get one entry per push, at the same
// index, and are cleared per iteration, so the counters describe the last iteration.
void BM_StreamCard(benchmark::State& state) {
  std::vector<double> frames;
  std::vector<double> cpu;
  double rssBefore = 0;
  for (auto _ : state) {
    CardBenchService service;
    core::Container container;
    rssBefore = benchsupport::rssMb();
    openBotChat(container, "bot");
    auto list = container.get(chat::messageListProvider, std::string("bot"));
    const auto pieces = piecesOf(longCardText(), kCardPieces);
    // The message has to be in the list before the bubble is built, since the bubble is made from
    // what findMessage() returns.
    list->addMessage(cardMessage("card", 1, pieces[0]));
    Gtk::Window window;
    window.set_default_size(kCardWidth, kCardViewport);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kCardWidth, kCardViewport);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->add(
        *Gtk::make_managed<agent_cards::A2uiMessageBubble>(container, *list->findMessage("card")));
    window.add(*scroller);
    window.show_all();
    // An untimed frame takes the cost of first showing the window, which would otherwise be
    // charged to the first streamed piece and raise first_p99_ms.
    benchsupport::frame(window, surface);
    frames.clear();
    cpu.clear();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const double cpuStart = benchsupport::threadCpuMs();
      frames.push_back(benchsupport::timedFrame(window, surface, [&] {
        list->applyStreamChunk("card", pieces[i]);
        benchsupport::pump();  // the card parses what the stream brought
      }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
    }
    // Takes the scroller with its bubble out of the window while the container and the service
    // still exist; the pump then lets work still queued in the loop run before they go.
    window.remove();
    benchsupport::pump();
  }
  // Both slices are copied in arrival order, which is what makes them the card's beginning and
  // end. min() keeps the iterators in range when there are fewer than 100 frames; below 200 frames
  // the two slices overlap.
  const std::vector<double> first(
      frames.begin(), frames.begin() + std::min<std::size_t>(kEdgePieces, frames.size()));
  const std::vector<double> last(frames.end() - std::min<std::size_t>(kEdgePieces, frames.size()),
                                 frames.end());
  state.counters["piece_p99_ms"] = p99Of(frames);
  state.counters["first_p99_ms"] = p99Of(first);
  state.counters["last_p99_ms"] = p99Of(last);
  benchsupport::reportFrames(state, frames, rssBefore);
  benchsupport::reportCpu(state, std::move(cpu));
  state.counters["load_avg"] = benchsupport::loadAverage();
}
// One iteration is a whole card with hundreds of timed frames, so the percentiles come from within
// it and not from repeats.
BENCHMARK(BM_StreamCard)->Unit(benchmark::kMillisecond)->Iterations(1);

// Works without chat, container or service: messages go into a SurfaceController and an
// A2uiSurfaceView shows its surface "f". The outer page is scrolled first and the list inside it
// second, so list_widgets_built also includes what the first scroll caused to be built.
void BM_FormSurface(benchmark::State& state) {
  std::vector<double> frames;
  std::vector<double> listFrames;
  double listBuilt = 0;
  double buildMs = 0;
  double touched = 0;
  double built = 0;
  double rssBefore = 0;
  for (auto _ : state) {
    rssBefore = benchsupport::rssMb();
    a2ui::SurfaceController controller({agent_cards::buildAgentCatalog()});
    // The decoded message is dereferenced at once, so whatever is sent here must be a message that
    // decodeMessage() accepts.
    auto send = [&](const nlohmann::json& m) { controller.handleMessage(*a2ui::decodeMessage(m)); };
    send({{"version", "v0.9"},
          {"createSurface", {{"surfaceId", "f"}, {"catalogId", a2ui::kBasicCatalogId}}}});
    nlohmann::json components = nlohmann::json::array();
    nlohmann::json rootChildren = nlohmann::json::array();
    // 496 form components: fields with checks, boxes and texts bound to their own paths.
    for (int i = 0; i < 124; ++i) {
      const std::string n = std::to_string(i);
      // The field, its "required" check and the text in the same row share this path, while the
      // check box has its own. One write to /form/fN therefore concerns several bound nodes of one
      // row and none in the other 123.
      const nlohmann::json path = {{"path", "/form/f" + n}};
      components.push_back({{"id", "tf" + n},
                            {"component", "TextField"},
                            {"label", "字段 " + n},
                            {"value", path},
                            {"checks",
                             {{{"condition", {{"call", "required"}, {"args", {{"value", path}}}}},
                               {"message", "必填"}}}}});
      components.push_back({{"id", "cb" + n},
                            {"component", "CheckBox"},
                            {"label", "选项 " + n},
                            {"value", {{"path", "/form/c" + n}}}});
      components.push_back({{"id", "tx" + n}, {"component", "Text"}, {"text", path}});
      components.push_back(
          {{"id", "row" + n}, {"component", "Row"}, {"children", {"tf" + n, "cb" + n, "tx" + n}}});
      rootChildren.push_back("row" + n);
    }
    // The list, its template, the column of rows and the root are the last four components: 124 x
    // 4 + 4 = 500.
    components.push_back({{"id", "list"},
                          {"component", "List"},
                          {"children", {{"componentId", "item"}, {"path", "/rows"}}}});
    // The path has no leading slash, unlike "/form/f0": it is looked up in the /rows entry that
    // the template is being repeated for.
    components.push_back({{"id", "item"}, {"component", "Text"}, {"text", {{"path", "t"}}}});
    components.push_back({{"id", "col"}, {"component", "Column"}, {"children", rootChildren}});
    // "col" already holds its own copy of the 124 row ids, so the variable can be reused for the
    // root's two children.
    rootChildren = nlohmann::json::array({"col", "list"});
    components.push_back({{"id", "root"}, {"component", "Column"}, {"children", rootChildren}});
    send({{"version", "v0.9"},
          {"updateComponents", {{"surfaceId", "f"}, {"components", components}}}});
    nlohmann::json rows = nlohmann::json::array();
    // The rows are in the data model before the view exists, so build_ms includes showing the list
    // with its data. No values are sent for /form, so the fields start unset.
    for (int i = 0; i < 10000; ++i) rows.push_back({{"t", "第 " + std::to_string(i) + " 行"}});
    send({{"version", "v0.9"},
          {"updateDataModel", {{"surfaceId", "f"}, {"path", "/rows"}, {"value", rows}}}});

    Gtk::Window window;
    window.set_default_size(kCardWidth, kCardViewport);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kCardWidth, kCardViewport);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    window.add(*scroller);
    // The clock covers making the view, showing the definition, showing the window and the first
    // frame. Building and handling the messages is already done.
    const auto start = std::chrono::steady_clock::now();
    auto* view = Gtk::make_managed<agent_cards::A2uiSurfaceView>(controller, "f");
    view->showDefinition(controller.definition("f"));
    scroller->add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
    buildMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    built = view->builtWidgets();
    // boundUpdates() is a running count, so the effect of one write is a difference. It is read
    // again right after set(), with no turn of the loop between, and so counts the updates made
    // inside that call.
    const int before = view->boundUpdates();
    controller.dataModel("f")->set("/form/f7", nlohmann::json("新值"));
    touched = view->boundUpdates() - before;
    auto adj = scroller->get_vadjustment();
    frames.clear();
    // GTK limits the value to upper - page_size, so the last step may be shorter and then ends the
    // loop. With a page of 800 and an upper of 1,900, nine steps reach 1,080 and the tenth stops
    // at 1,100. The bounds are read anew per step because layout can change them.
    for (int f = 0;
         f < kMaxScrollFrames && adj->get_value() + adj->get_page_size() < adj->get_upper(); ++f) {
      frames.push_back(benchsupport::timedFrame(window, surface,
                                                [&] { adj->set_value(adj->get_value() + 120); }));
    }
    // The list scrolls inside the card: its entries in 120 px steps.
    listFrames.clear();
    // Searches the widget tree depth first with an explicit stack and stops at the first LazyList.
    // If there is none, the scroll below is skipped and the list counters stay 0.
    std::vector<Gtk::Widget*> open{view};
    ui::LazyList* lazy = nullptr;
    while (!open.empty() && !lazy) {
      Gtk::Widget* w = open.back();
      open.pop_back();
      lazy = dynamic_cast<ui::LazyList*>(w);
      if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
        for (Gtk::Widget* child : c->get_children()) open.push_back(child);
      }
    }
    if (lazy) {
      auto inner = lazy->get_vadjustment();
      // The cap of 180,000 px is about 18 px for each of the 10,000 entries; if they are taller on
      // average, the scroll stops before the end of the list.
      for (int f = 0; f < kMaxScrollFrames &&
                      inner->get_value() + inner->get_page_size() < inner->get_upper();
           ++f) {
        listFrames.push_back(benchsupport::timedFrame(
            window, surface, [&] { inner->set_value(inner->get_value() + 120); }));
      }
      // Counts the whole surface, not just the list; compare it with widgets_built, taken after
      // the first frame, to see what scrolling added.
      listBuilt = view->builtWidgets();
    }
    window.remove();
    benchsupport::pump();
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  std::sort(listFrames.begin(), listFrames.end());
  // Expects sorted samples, hence the sort above. Without the check for an empty list, size() - 1
  // would wrap around and index far outside it.
  const auto listAt = [&](double q) {
    return listFrames.empty() ? 0.0
                              : listFrames[static_cast<std::size_t>(q * (listFrames.size() - 1))];
  };
  state.counters["list_frames"] = static_cast<double>(listFrames.size());
  state.counters["list_p50_ms"] = listAt(0.5);
  state.counters["list_p99_ms"] = listAt(0.99);
  state.counters["list_widgets_built"] = listBuilt;
  state.counters["build_ms"] = buildMs;
  state.counters["touched"] = touched;
  state.counters["widgets_built"] = built;
}
BENCHMARK(BM_FormSurface)->Unit(benchmark::kMillisecond)->Iterations(1);

// The chat view picks the bubbles here, as no card widget is named, so install() comes before a
// view is built. The chat is filled first and opened second; open_ms therefore covers making the
// view and its first frame, not making the messages.
void BM_ScrollCards(benchmark::State& state) {
  agent_cards::install();
  std::vector<double> frames;
  std::vector<double> cpu;
  double openMs = 0;
  double rssBefore = 0;
  for (auto _ : state) {
    CardBenchService service;
    core::Container container;
    rssBefore = benchsupport::rssMb();
    openBotChat(container, "bot");
    std::vector<core::MessageItem> items;
    for (int i = 0; i < kCardsInChat; ++i) {
      // Fills the page from newest to oldest: i = 0 gives sequence 500 and i = 499 gives 1. The
      // surface id is derived from it too, so no two cards share a surface.
      const int sequence = kCardsInChat - i;
      const std::string id = "c" + std::to_string(sequence);
      items.push_back(cardMessage("card-" + std::to_string(sequence), sequence,
                                  "第 " + std::to_string(sequence) + " 张卡片：\n\n" +
                                      benchSurface(id) + benchData(id, "/title", "\"标题\"") +
                                      benchData(id, "/rows", R"([{"t":"一"},{"t":"二"}])") +
                                      "\n\n卡片之后的文字。"));
    }
    container.get(chat::messageListProvider, std::string("bot"))
        ->applySequencePage(0, std::move(items), kCardsInChat);
    Gtk::Window window;
    window.set_default_size(kCardWidth, kCardViewport);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kCardWidth, kCardViewport);
    const auto start = std::chrono::steady_clock::now();
    // The benchmark owns this view, unlike the managed widgets in the other two, and so has to
    // release it itself below.
    auto view = std::make_unique<chat::ChatMessageList>(container);
    window.add(*view);
    window.show_all();
    benchsupport::frame(window, surface);
    openMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto adj = view->scroller().get_vadjustment();
    frames.clear();
    cpu.clear();
    // Runs upwards until the top, so it relies on the chat having opened away from the top; at
    // value 0 there would be no frames. The cap of 180,000 px allows 360 px per card, and with
    // taller cards the oldest are not reached.
    for (int f = 0; f < kMaxScrollFrames && adj->get_value() > 0; ++f) {
      const double cpuStart = benchsupport::threadCpuMs();
      // max() ends the scroll exactly at 0: from 50 the next value is 0, not -70.
      frames.push_back(benchsupport::timedFrame(
          window, surface, [&] { adj->set_value(std::max(0.0, adj->get_value() - 120)); }));
      cpu.push_back(benchsupport::threadCpuMs() - cpuStart);
    }
    // The view is taken out of the window first and destroyed second, both while the container it
    // was built from still exists.
    window.remove();
    view.reset();
    benchsupport::pump();
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  benchsupport::reportCpu(state, std::move(cpu));
  state.counters["open_ms"] = openMs;
  state.counters["load_avg"] = benchsupport::loadAverage();
}
BENCHMARK(BM_ScrollCards)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The log sink is replaced after the application is initialised and before a benchmark runs, so
// none of the timed frames pays for log output.
int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  // The runtime's records would cost writing them out; the app's own sink drops them too.
  core::setAppLogSink([](std::string_view) {});
  return benchsupport::runBenchmarks(argc, argv);
}
