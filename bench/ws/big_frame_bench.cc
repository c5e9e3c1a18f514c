// One huge text push over the real WebSocket link into a closed chat of a loaded
// conversation list, followed by a small push to the open chat: a frame just under the
// link's limit (handed on) and a 16 MiB one (dropped at the link). Measured: the time until
// the small push has reached the message view, the UI loop's worst lateness (5 ms probe),
// and the resident memory growth right after and once settled. The stand-in service runs
// in this process, so its sending is part of the figures. appLog is silenced.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/push_load/loop_probe.h"
#include "bench/support/list_bench.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/ws/ws_channel.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kOpen[] = "g-open";
constexpr char kClosed[] = "g-closed";

std::string conversationList() {
  proto::ConversationListResponse answer;
  for (const char* id : {kOpen, kClosed}) {
    auto* item = answer.add_conversations();
    item->set_chatid(id);
    item->set_chattype(proto::CT_GROUP);
    item->set_conversationname(id);
    item->set_conversationcontent("上一条消息");
  }
  answer.set_hash("bench");
  return answer.SerializeAsString();
}

std::string textPush(const std::string& msgId, const char* chatId, std::string text,
                     std::int64_t sequence) {
  standin::pushes::PushedMessage m;
  m.msgId = msgId;
  m.sender.id = "u-sender";
  m.sender.nickname = "发送者";
  m.chatId = chatId;
  m.recvId = chatId;
  m.chatType = proto::CT_GROUP;
  m.text = std::move(text);
  m.sequence = sequence;
  m.sendTime = 1700000000 + sequence;
  return standin::pushes::messageFrame(m);
}

// A text of `bytes` bytes of ordinary Chinese and ASCII.
std::string bigText(std::size_t bytes) {
  const std::string piece = "大家好，今晚八点集合 ok. ";
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() + piece.size() <= bytes) text += piece;
  text.append(bytes - text.size(), 'x');
  return text;
}

void BM_BigTextPush(benchmark::State& state) {
  standin::StandinService service;
  benchsupport::serveListSignedIn(service, conversationList());

  std::string lastMsgId;
  std::int64_t bigHandedOn = 0;
  auto& slots = conversations::chatSlots();
  slots.addMessage = [&](core::Container&, const std::string&, const core::MessageItem& item,
                         proto::SenderType, proto::ChatType) {
    lastMsgId = item.msgId;
    if (item.msgId.rfind("big-", 0) == 0) ++bigHandedOn;
  };
  slots.chatInfo = [](core::Container&, const std::string& chatId) {
    return conversations::ChatInfoFacts{chatId, 0, ""};
  };

  {
    core::Container container;
    auto list = container.get(conversations::conversationListProvider);
    core::blockOn(list->reloadConversations());
    testsupport::RealtimeClient client(service.websocketUrl());
    if (list->rows().size() != 2 || !client.connect()) {
      state.SkipWithError("no list or no link");
      return;
    }
    container.get(conversations::currentChatProvider)->openChat(list->rows()[0]);
    benchsupport::runLoopFor(std::chrono::milliseconds(200));

    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string text = bigText(bytes);
    std::int64_t sequence = 0;
    double rssAfter = 0, rssSettled = 0, worstMs = 0;
    pushload::LoopProbe probe;
    for (auto _ : state) {
      malloc_trim(0);
      const long before = testsupport::residentKb();
      const std::int64_t bigSequence = ++sequence;
      const std::int64_t probeSequence = ++sequence;
      const std::string probeId = "probe-" + std::to_string(probeSequence);
      std::string big = textPush("big-" + std::to_string(bigSequence), kClosed, text, bigSequence);
      std::string small = textPush(probeId, kOpen, "在吗？", probeSequence);
      probe.start();
      const auto start = Clock::now();
      service.pushBinary(big);
      service.pushBinary(small);
      big.clear();
      big.shrink_to_fit();
      while (lastMsgId != probeId) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
        if (Clock::now() - start > std::chrono::minutes(2)) {
          state.SkipWithError("the small push never arrived");
          return;
        }
      }
      const std::chrono::duration<double> took = Clock::now() - start;
      state.SetIterationTime(took.count());
      rssAfter = static_cast<double>(testsupport::residentKb() - before) / 1024.0;
      benchsupport::runLoopFor(std::chrono::seconds(1));
      probe.stop();
      worstMs = std::max(worstMs, probe.figures().maxMs);
      malloc_trim(0);
      rssSettled = static_cast<double>(testsupport::residentKb() - before) / 1024.0;
    }
    state.counters["frame_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["handed_on"] = static_cast<double>(bigHandedOn);
    state.counters["worst_stall_ms"] = worstMs;
    state.counters["rss_after_mb"] = rssAfter;
    state.counters["rss_settled_mb"] = rssSettled;
  }
  slots = conversations::ChatSlots{};
  core::sessionToken.clear();
  ++core::sessionGeneration;
  core::setAppLogSink({});
}

BENCHMARK(BM_BigTextPush)
    ->Arg(static_cast<std::int64_t>(core::kMaxWsFrameBytes) - 4096)
    ->Arg(16 * 1024 * 1024)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
