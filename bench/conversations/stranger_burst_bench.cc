// A hostile burst: 10,000 pushed messages from 500 senders who are neither in the
// conversation list nor known to the server (every user lookup answers "no such user"),
// fired at once into a list of 200 conversations. Measured: the time until the hub has
// handed every message on and its list reloads and lookups have ended, the requests that
// cost, the UI loop's worst lateness (5 ms probe) from the burst to 5 s after it
// settled, and the resident memory before and after. appLog is silenced, as start-up does.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "bench/push_load/loop_probe.h"
#include "bench/support/list_bench.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/bus/event_bus.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/push/push_records.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/contacts/user_lookup.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListed = 200;
constexpr int kPushes = 10000;
constexpr int kStrangers = 500;
constexpr auto kAfterSettled = std::chrono::seconds(5);

std::string conversationList() {
  proto::ConversationListResponse answer;
  for (int i = 0; i < kListed; ++i) {
    auto* item = answer.add_conversations();
    item->set_chatid("g-" + std::to_string(i));
    item->set_chattype(proto::CT_GROUP);
    item->set_conversationname("会话" + std::to_string(i));
    item->set_conversationcontent("上一条消息");
  }
  answer.set_hash("bench");
  return answer.SerializeAsString();
}

proto::WSMessage strangerPush(int i) {
  standin::pushes::PushedMessage m;
  const std::string sender = "u-stranger-" + std::to_string(i % kStrangers);
  m.msgId = "burst-" + std::to_string(i);
  m.sender.id = sender;
  m.sender.nickname = "陌生人";
  m.chatId = sender;
  m.recvId = "u-me";
  m.chatType = proto::CT_P2P;
  m.text = "你好，加个好友吧";
  m.sequence = i + 1;
  m.sendTime = 1700000000 + i;
  proto::WSMessage frame;
  frame.ParseFromString(standin::pushes::messageFrame(m));
  return frame;
}

void BM_StrangerBurst(benchmark::State& state) {
  standin::StandinService service;
  benchsupport::serveListSignedIn(service, conversationList());

  std::int64_t added = 0;
  auto& slots = conversations::chatSlots();
  slots.addMessage = [&](core::Container&, const std::string&, const core::MessageItem&,
                         proto::SenderType, proto::ChatType) { ++added; };
  // As the chat information does for a chat it does not know: ask who the sender is.
  slots.loadChatInfo = [](core::Container&, const std::string& chatId,
                          proto::ChatType) -> core::Task<void> {
    auto lookup = contacts::lookUpUser(chatId);
    co_await std::move(lookup);
  };

  for (auto _ : state) {
    core::Container container;
    auto list = container.get(conversations::conversationListProvider);
    core::blockOn(list->reloadConversations());
    if (list->rows().size() != static_cast<std::size_t>(kListed)) {
      state.SkipWithError("the list did not load");
      return;
    }
    container.get(conversations::currentChatProvider)->openChat(list->rows()[0]);
    benchsupport::runLoopFor(std::chrono::milliseconds(200));
    service.clearRequests();
    added = 0;
    const long rssBefore = testsupport::residentKb();

    const auto start = Clock::now();
    for (int i = 0; i < kPushes; ++i) core::fireEvent(strangerPush(i));
    const std::chrono::duration<double, std::milli> firing = Clock::now() - start;
    // The UI loop's lateness from the end of the burst on: the pushes' work is queued now.
    pushload::LoopProbe probe;
    probe.start();
    // Settled: every message handed on, every sender looked up, no list load for 300 ms.
    std::size_t lists = 0;
    auto quietSince = Clock::now();
    while (true) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
      const std::size_t now = service.requestsTo("v1/conversation/list").size();
      if (now != lists) {
        lists = now;
        quietSince = Clock::now();
      }
      if (added == kPushes &&
          service.requestsTo("v1/user/get-user").size() >= static_cast<std::size_t>(kStrangers) &&
          Clock::now() - quietSince > std::chrono::milliseconds(300)) {
        break;
      }
      if (Clock::now() - start > std::chrono::minutes(3)) {
        state.SkipWithError("the burst did not settle within 3 minutes");
        probe.stop();
        return;
      }
    }
    const std::chrono::duration<double> settled =
        Clock::now() - start - std::chrono::milliseconds(300);
    benchsupport::runLoopFor(kAfterSettled);
    probe.stop();
    state.SetIterationTime(settled.count());
    state.counters["settled_s"] = settled.count();
    state.counters["list_loads"] =
        static_cast<double>(service.requestsTo("v1/conversation/list").size());
    state.counters["user_lookups"] =
        static_cast<double>(service.requestsTo("v1/user/get-user").size());
    state.counters["worst_stall_ms"] = probe.figures().maxMs;
    state.counters["rss_growth_mb"] =
        static_cast<double>(testsupport::residentKb() - rssBefore) / 1024.0;
    malloc_trim(0);
    state.counters["rss_trimmed_growth_mb"] =
        static_cast<double>(testsupport::residentKb() - rssBefore) / 1024.0;
    state.counters["firing_ms"] = firing.count();
    state.counters["stall_p99_ms"] = probe.figures().p99Ms;
  }
  slots = conversations::ChatSlots{};
  core::sessionToken.clear();
  ++core::sessionGeneration;
  core::setAppLogSink({});
}

BENCHMARK(BM_StrangerBurst)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
