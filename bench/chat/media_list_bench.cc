// The chat message list over 10,000 loaded messages of which 2,000 are pictures, 300
// videos, 1,000 HTML and 1,000 Markdown messages (the rest text), with the real bubbles and
// the pictures from the stand-in's CDN, in a 720 x 800 window.
//
//   BM_ScrollMediaList/<step>  open_ms (the list built up to its first frame), then scrolls
//                              from the newest message towards the oldest in steps of `step`
//                              pixels; frame p50/p99/max (ms), cpu_*, rss_growth_mb,
//                              rows_built.
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/chat_media_list_bench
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
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/chat_message_list.h"
#include "features/chat/views/media_bubbles_install.h"
#include "features/files/media_thumbnails.h"
#include "tests/support/demo_media.h"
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

// Of every 100 messages: 20 pictures, 3 videos, 10 HTML, 10 Markdown, the rest text.
std::vector<core::MessageItem> history() {
  std::vector<core::MessageItem> items;
  items.reserve(kMessages);
  for (int i = 0; i < kMessages; ++i) {
    const int sequence = kMessages - i;
    core::MessageItem m;
    m.msgId = "msg-" + std::to_string(sequence);
    m.sequence = sequence;
    m.position = i % 3 == 0 ? "right" : "left";
    m.senderId = "u-" + std::to_string(i % 7);
    m.nickname = "成员 " + std::to_string(i % 7);
    m.sendTime = 1765800000 - i * 30;
    const int slot = i % 100;
    if (slot < 20) {
      m.contentType = proto::CONTENT_TYPE_IMAGE;
      m.content.set_imageurl(standin::demoPhotoUrl(i % 12, i % 2 == 0));
      m.content.set_imagewidth(640);
      m.content.set_imageheight(i % 2 == 0 ? 360 : 480);
    } else if (slot < 23) {
      m.contentType = proto::CONTENT_TYPE_VIDEO;
      m.content.set_videourl(standin::demoVideoUrl(i % 5));
      m.content.set_videoduration(75);
    } else if (slot < 33) {
      m.contentType = proto::CONTENT_TYPE_HTML;
      m.content.set_text("<p>第 " + std::to_string(sequence) +
                         " 条<b>通知</b>：请查看<a href=\"https://example.com\">详情</a></p>");
    } else if (slot < 43) {
      m.contentType = proto::CONTENT_TYPE_MARKDOWN;
      m.content.set_text("### 第 " + std::to_string(sequence) + " 条周报\n- 完成 **上传**\n- `审查`");
    } else {
      m.contentType = proto::CONTENT_TYPE_TEXT;
      m.content.set_text("第 " + std::to_string(sequence) + " 条消息：今天的发布计划照常进行");
    }
    items.push_back(std::move(m));
  }
  return items;
}

// The stand-in the rows' requests go to (avatars, group bots), with a signed-in session.
struct BenchService {
  BenchService() {
    standin::serveDefaultAvatar(service);
    standin::setDemoMediaBase(service);
    standin::installDemoMedia(service);
    benchsupport::useStandin(service.baseUrl());
    chat::bubbleSlots().imageThumbnail = &files::buildImageThumbnail;
    chat::bubbleSlots().videoThumbnail = &files::buildVideoThumbnail;
    chat::installMediaBubbles();
  }
  standin::StandinService service;
};

void openChat(core::Container& container, const std::string& chatId) {
  auto row = std::make_shared<conversations::ConversationItem>();
  row->chatId = chatId;
  row->chatType = proto::CT_GROUP;
  container.get(conversations::currentChatProvider)->setState(row);
}

void BM_ScrollMediaList(benchmark::State& state) {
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
BENCHMARK(BM_ScrollMediaList)
    ->Arg(40)
    ->Arg(120)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 1;
  return benchsupport::runBenchmarks(argc, argv);
}
