// The chat message list with the real message rows over a group chat of 10,000 loaded text
// messages, in a 720 x 800 window.
//
//   BM_ScrollChatList/<step>   opens the chat (open_ms: the list built over the loaded
//                              messages up to its first frame), then scrolls from the newest
//                              message towards the oldest in steps of `step` pixels; one frame
//                              = the adjustment moves, then layout and drawing
//
// Counters: frame p50/p99/max in ms, rows_built (row contents made), rss_mb after the run,
// rss_before_mb before the messages were made, rss_growth_mb.
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/chat_list_bench
#include <benchmark/benchmark.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/frame_timing.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kWidth = 720;
constexpr int kViewportHeight = 800;
constexpr int kMaxFrames = 1500;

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

void BM_ScrollChatList(benchmark::State& state) {
  const double step = static_cast<double>(state.range(0));
  std::vector<double> frames;
  double openMs = 0;
  int built = 0;
  double rssBefore = 0;
  for (auto _ : state) {
    standin::StandinService service;
    core::Settings s = core::settings();
    s.chatApiBase = service.baseUrl();
    s.imageCdnBase = service.baseUrl() + "cdn/image/";
    core::setSettings(s);
    core::resetCdnBases();
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("bench-token");

    core::Container container;
    rssBefore = benchsupport::rssMb();
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = "g-bench";
    row->chatType = proto::CT_GROUP;
    container.get(conversations::currentChatProvider)->setState(row);
    container.get(chat::messageListProvider, std::string("g-bench"))
        ->applySequencePage(0, history(), kMessages);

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

    // Offsets grow from the newest message (bottom) towards the oldest (top).
    auto adj = view->scroller().get_vadjustment();
    frames.clear();
    for (int f = 0; f < kMaxFrames && adj->get_value() > 0; ++f) {
      frames.push_back(benchsupport::timedFrame(
          window, surface, [&] { adj->set_value(std::max(0.0, adj->get_value() - step)); }));
    }
    built = view->model().builtRows();
    state.counters["rss_growth_mb"] = benchsupport::rssMb() - rssBefore;
    window.remove();
    view.reset();
    benchsupport::pump();
  }
  benchsupport::reportFrames(state, frames, rssBefore);
  state.counters["rows_built"] = built;
  state.counters["open_ms"] = openMs;
}
BENCHMARK(BM_ScrollChatList)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initGtk(argc, argv)) return 1;
  setenv("LARKBAY_ASSET_DIR", BUILD_ASSET_DIR, 0);
  core::appVersion = core::packageVersion();
  return benchsupport::runBenchmarks(argc, argv);
}
