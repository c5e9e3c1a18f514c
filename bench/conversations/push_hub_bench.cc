// Pushed chat messages at 50 per second into a list of 2,000 conversations, from the bus
// record to the end of the hub's run: the UI-loop time of each push and how many times the
// list publishes per push. The list comes from the stand-in service; the message view is a
// counting slot; one chat is open. appLog is silenced, as start-up does.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures how long the UI loop needs to take a pushed message from fireEvent to the addMessage
// slot, at a fixed pace. The slot only raises a counter, and the benchmark iterates the main
// context until that counter moves. Between pushes runLoopUntil keeps the loop serving other work
// outside the measured time. A listener on the conversation list counts publishes for the per-push
// ratio.
constexpr int kConversations = 2000;
constexpr auto kPushInterval = std::chrono::milliseconds(20);  // 50 per second
constexpr int kPushes = 250;
constexpr int kGroupEvery = 3;  // one push in three is a group message

// The prefix carries the chat type, and pushFor reads it back: 0 gives g-0, 1 gives u-1, 3 gives
// g-3. conversationList must use the same modulo test for its chat type.
std::string chatIdOf(int i) { return (i % kGroupEvery == 0 ? "g-" : "u-") + std::to_string(i); }

std::string conversationList() {
  proto::ConversationListResponse answer;
  for (int i = 0; i < kConversations; ++i) {
    auto* item = answer.add_conversations();
    item->set_chatid(chatIdOf(i));
    item->set_chattype(i % kGroupEvery == 0 ? proto::CT_GROUP : proto::CT_P2P);
    item->set_conversationname("会话" + std::to_string(i));
    item->set_chatname("chat" + std::to_string(i));
    item->set_conversationcontent("上一条消息");
    item->set_unreadcount(i % 7);
  }
  answer.set_hash("bench");
  return answer.SerializeAsString();
}

// A group push names the group as chat and receiver; a direct push is addressed to u-me, so only
// its sender identifies the conversation. For 4, the sender is u-4 and the chat u-me. The growing
// sequence keeps message ids distinct.
proto::WSMessage pushFor(int conversation, std::int64_t sequence) {
  standin::pushes::PushedMessage m;
  const std::string chatId = chatIdOf(conversation);
  const bool group = chatId[0] == 'g';
  m.msgId = "bench-" + std::to_string(sequence);
  m.sender.id = group ? "u-sender" : chatId;
  m.sender.nickname = "发送者";
  m.chatId = group ? chatId : "u-me";
  m.recvId = group ? chatId : "u-me";
  m.chatType = group ? proto::CT_GROUP : proto::CT_P2P;
  m.text = "大家好，今晚八点在老地方集合，记得带上资料。";
  m.sequence = sequence;
  m.sendTime = 1700000000 + sequence;
  proto::WSMessage frame;
  frame.ParseFromString(standin::pushes::messageFrame(m));
  return frame;
}

// Lets the loop run (the dismiss requests, the stand-in) until the next push is due.
void runLoopUntil(Clock::time_point due) {
  while (Clock::now() < due) {
    // The clock is read again here and may have passed due, so the count is clamped below: a
    // negative value cast to guint would become a huge delay. Truncation to whole milliseconds can
    // fire early, hence the outer loop.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    bool fired = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(std::max<std::int64_t>(left.count(), 0)),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          // The source removes itself, and the wait ends only once fired is set, so no timer keeps
          // a pointer to that local.
          return G_SOURCE_REMOVE;
        },
        &fired);
    while (!fired) g_main_context_iteration(nullptr, TRUE);
    (void)timer;
  }
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

void BM_PushesInto2000Conversations(benchmark::State& state) {
  standin::StandinService service;
  benchsupport::serveListSignedIn(service, conversationList());

  std::int64_t added = 0;
  auto& slots = conversations::chatSlots();
  slots.addMessage = [&](core::Container&, const std::string&, const core::MessageItem&,
                         proto::SenderType, proto::ChatType) { ++added; };
  // Every chat's information is loaded: no information request per push.
  slots.chatInfo = [](core::Container&, const std::string& chatId) {
    return conversations::ChatInfoFacts{chatId, 0, ""};
  };

  {
    // This scope destroys the container before the slots and session are reset below.
    core::Container container;
    auto list = container.get(conversations::conversationListProvider);
    core::blockOn(list->reloadConversations());
    if (list->rows().size() != static_cast<std::size_t>(kConversations)) {
      state.SkipWithError("the list did not load");
      return;
    }
    container.get(conversations::currentChatProvider)->openChat(list->rows()[1]);
    std::int64_t publishes = 0;
    // Registered after the load and openChat, so their earlier publishes stay out of the count.
    auto counter = list->listen([&](const conversations::ConversationRows&) { ++publishes; });

    std::mt19937 random(15);
    std::uniform_int_distribution<int> pick(0, kConversations - 1);
    std::vector<double> micros;
    std::int64_t sequence = 0;
    auto due = Clock::now();
    for (auto _ : state) {
      // Due times advance from the start, not from the end of the last push. After a slow push the
      // next may be overdue; runLoopUntil then returns at once and the schedule catches up.
      due += kPushInterval;
      runLoopUntil(due);
      proto::WSMessage frame = pushFor(pick(random), ++sequence);
      // Read before firing, so a push handled inside fireEvent counts as well. The loop after it
      // polls without blocking, which keeps sleep out of the time; it needs addMessage to be
      // called for the push.
      const std::int64_t expected = added + 1;
      const auto start = Clock::now();
      core::fireEvent(std::move(frame));
      while (added < expected) g_main_context_iteration(nullptr, FALSE);
      const std::chrono::duration<double> took = Clock::now() - start;
      state.SetIterationTime(took.count());
      micros.push_back(took.count() * 1e6);
    }
    // One more interval lets publishes that follow the last push arrive before the ratio is taken.
    runLoopUntil(Clock::now() + kPushInterval);
    state.counters["publishes_per_push"] =
        static_cast<double>(publishes) / static_cast<double>(micros.size());
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
  }
  // The slots are global and addMessage refers to the local added, so they are cleared before this
  // function returns.
  slots = conversations::ChatSlots{};
  core::sessionToken.clear();
  ++core::sessionGeneration;
  core::setAppLogSink({});
}

// Manual time leaves the pacing waits out of the result; 250 pushes 20 ms apart still take about 5
// seconds to run.
BENCHMARK(BM_PushesInto2000Conversations)
    ->UseManualTime()
    ->Iterations(kPushes)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
