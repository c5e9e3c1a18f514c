// Fifty voice bubbles on screen, one of them playing, and the sender card opened over cached
// information, in an 800 x 700 window. A scripted audio plugin answers at once and reports
// a position that moves 200 ms per round.
//
//   BM_VoiceBubblesOneRound  tick_p50_ms / tick_max_ms: the fifty bubbles' 200 ms progress
//                            refresh on the UI loop, goal under 0.5 ms for all;
//                            round_p50_ms / round_max_ms: the same with the frame after it
//                            (a whole-window paint onto an image); playing_redraws / other_redraws:
//                            how often the playing bubble and all the others changed what
//                            they show over the rounds (the others should stay at 0)
//   BM_SenderCardCached      open_p50_ms / open_max_ms: the card opened up to its first frame
//                            with the sender's information and boards already held; goal
//                            under 50 ms
//
// Run under Xvfb:
//   xvfb-run -a build-rel/bench/chat_voice_bubbles_bench
#include <benchmark/benchmark.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/app_bench.h"
#include "core/channels/audio_player.h"
#include "core/channels/platform_channel.h"
#include "core/state/container.h"
#include "engine/method_channel.h"
#include "features/chat/chat_info.h"
#include "features/chat/user_boards.h"
#include "features/chat/views/audio_message_bubble.h"
#include "features/chat/views/sender_card.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_service.h"

namespace {

constexpr int kVoiceBenchBubbles = 50;
constexpr int kVoiceBenchRounds = 50;
constexpr int kVoiceBenchWidth = 800;
constexpr int kVoiceBenchHeight = 700;
constexpr int kCardBenchOpens = 30;
constexpr std::int64_t kVoiceBenchLengthMs = 60000;

// Answers every load at once with a minute's length, plays on start and reports the
// position the bench sets.
class BenchAudioPlugin {
 public:
  explicit BenchAudioPlugin(std::shared_ptr<engine::Messenger> messenger)
      : channel_(std::move(messenger), core::kAudioPlayerChannel, engine::Side::Platform) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          const std::string id = call.arguments[core::audio::kPlayerIdKey].asString();
          if (call.method == core::audio::kInitialize) {
            playback_ = call.arguments[core::audio::kPlaybackKey].asInt();
            r->success(engine::ValueMap{{core::audio::kDurationKey, kVoiceBenchLengthMs}});
          } else if (call.method == core::audio::kStart) {
            r->success();
            channel_.invokeMethod(core::audio::kOnState,
                                  engine::ValueMap{{core::audio::kPlayerIdKey, id},
                                                   {core::audio::kPlaybackKey, playback_},
                                                   {core::audio::kStateKey,
                                                    std::string(core::audio::kStatePlaying)}});
          } else if (call.method == core::audio::kPosition) {
            r->success(positionMs);
          } else if (call.method == core::audio::kDuration) {
            r->success(kVoiceBenchLengthMs);
          } else {
            r->success();
          }
        });
  }
  std::int64_t positionMs = 0;

 private:
  engine::MethodChannel channel_;
  std::int64_t playback_ = 0;
};

struct VoiceBenchWorld {
  VoiceBenchWorld() {
    standin::serveDefaultAvatar(service);
    benchsupport::useStandin(service.baseUrl());
    core::setPlatformMessenger(messenger);
    auto chat = std::make_shared<conversations::ConversationItem>();
    chat->chatId = "g-bench";
    chat->chatType = proto::CT_GROUP;
    container.get(conversations::currentChatProvider)->setState(chat);
    window.set_default_size(kVoiceBenchWidth, kVoiceBenchHeight);
    column.set_spacing(2);
    for (int i = 0; i < kVoiceBenchBubbles; ++i) {
      auto* bubble = Gtk::make_managed<chat::VoiceMessageBubble>(
          container, i % 2 ? "right" : "left", 5 + i % 50, "voice/" + std::to_string(i) + ".m4a",
          "v-" + std::to_string(i), "g-bench");
      bubbles.push_back(bubble);
      column.pack_start(*bubble, Gtk::PACK_SHRINK);
    }
    window.add(column);
    window.show_all();
    surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kVoiceBenchWidth, kVoiceBenchHeight);
    benchsupport::frame(window, surface);
  }

  standin::StandinService service;
  std::shared_ptr<engine::Messenger> messenger = engine::Messenger::create();
  BenchAudioPlugin audio{messenger};
  core::Container container;
  Gtk::Window window;
  Gtk::Box column{Gtk::ORIENTATION_VERTICAL};
  std::vector<chat::VoiceMessageBubble*> bubbles;
  Cairo::RefPtr<Cairo::ImageSurface> surface;
};

VoiceBenchWorld& world() {
  static VoiceBenchWorld w;
  return w;
}

// Runs the loop for `ms` of real time, so the player's own poll reads the new position.
void runFor(VoiceBenchWorld& w, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    benchsupport::frame(w.window, w.surface);
  }
}

void BM_VoiceBubblesOneRound(benchmark::State& state) {
  VoiceBenchWorld& w = world();
  chat::VoiceMessageBubble* playing = w.bubbles[7];
  playing->togglePlayback();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!playing->isPlaying() && std::chrono::steady_clock::now() < until) benchsupport::pump();
  if (!playing->isPlaying()) {
    state.SkipWithError("the voice message did not start");
    return;
  }
  runFor(w, 250);
  std::vector<int> before;
  for (auto* b : w.bubbles) before.push_back(b->redraws());
  std::vector<double> rounds;
  std::vector<double> ticks;
  for (auto _ : state) {
    for (int round = 0; round < kVoiceBenchRounds; ++round) {
      w.audio.positionMs += 200;
      runFor(w, 210);  // the player reads it
      const auto start = std::chrono::steady_clock::now();
      for (auto* b : w.bubbles) b->syncVoiceProgress();
      ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                          .count());
      rounds.push_back(benchsupport::timedFrame(w.window, w.surface, [] {}) + ticks.back());
    }
  }
  int others = 0;
  for (std::size_t i = 0; i < w.bubbles.size(); ++i) {
    if (w.bubbles[i] != playing) others += w.bubbles[i]->redraws() - before[i];
  }
  std::sort(rounds.begin(), rounds.end());
  std::sort(ticks.begin(), ticks.end());
  state.counters["tick_p50_ms"] = ticks[ticks.size() / 2];
  state.counters["tick_max_ms"] = ticks.back();
  state.counters["round_p50_ms"] = rounds[rounds.size() / 2];
  state.counters["round_max_ms"] = rounds.back();
  state.counters["playing_redraws"] = playing->redraws() - before[7];
  state.counters["other_redraws"] = others;
  state.counters["rounds"] = static_cast<double>(rounds.size());
  playing->togglePlayback();
  runFor(w, 50);
}

void BM_SenderCardCached(benchmark::State& state) {
  VoiceBenchWorld& w = world();
  chat::ChatInfo info;
  info.chatId = "u-cached";
  info.loading = false;
  info.name = "林小北";
  info.remarkName = "老同学";
  info.introduction = "喜欢徒步和摄影。";
  info.onLineDay = 300;
  info.registerTimeText = "2023-01-01";
  proto::Medal medal;
  medal.set_name("早期用户");
  info.medals = std::vector<proto::Medal>{medal, medal};
  w.container.get(chat::chatInfoProvider, "u-cached")->setState(info);
  w.container.get(chat::userBoardsProvider, "u-cached")
      ->setState(chat::UserBoards{true, {{1, "山野徒步"}, {2, "胶片摄影"}}});
  core::MessageItem m;
  m.msgId = "m-card";
  m.senderId = "u-cached";
  m.senderType = proto::SENDER_TYPE_USER;
  m.position = "left";
  int ox = 0, oy = 0;
  w.window.get_window()->get_origin(ox, oy);
  std::vector<double> opens;
  for (auto _ : state) {
    for (int i = 0; i < kCardBenchOpens; ++i) {
      opens.push_back(benchsupport::timedFrame(w.window, w.surface, [&] {
        chat::showSenderCard(w.container, w.column, ox + 200, oy + 100, m);
      }));
      chat::closeSenderCard();
      runFor(w, 20);
    }
  }
  std::sort(opens.begin(), opens.end());
  state.counters["open_p50_ms"] = opens[opens.size() / 2];
  state.counters["open_max_ms"] = opens.back();
}

BENCHMARK(BM_VoiceBubblesOneRound)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SenderCardCached)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!benchsupport::initAppBench(argc, argv, BUILD_ASSET_DIR)) return 0;
  return benchsupport::runBenchmarks(argc, argv);
}
