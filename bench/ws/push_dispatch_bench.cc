// Pushed chat messages from the WebSocket frame to a bus subscriber: decoding the
// WSMessage, routing it by command and delivering the record on the main loop, one core.
// With appLog silenced, as start-up does.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdint>
#include <string>

#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/push/push_records.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/ws/ws_frame.h"

namespace {

std::string typicalPushFrame() {
  proto::PushMessage push;
  push.set_msgid("8f1c2d3e4b5a69788796a5b4c3d2e1f0");
  auto* sender = push.mutable_sender();
  sender->set_senderid("7356284");
  sender->set_sendertype(proto::SENDER_TYPE_USER);
  sender->set_sendernickname("林间小径");
  sender->set_senderavatarurl("https://cdn.example.invalid/avatar/2024/05/7356284.jpg");
  sender->add_tags("管理员");
  push.set_recvid("4410298");
  push.set_chatid("big-group-001");
  push.set_chattype(proto::CT_GROUP);
  push.mutable_content()->set_text(
      "大家好，今晚八点在老地方集合，记得带上资料和笔记本电脑，有问题群里说一声。");
  push.set_contenttype(proto::CONTENT_TYPE_TEXT);
  push.set_sendtime(1717000000123);
  push.set_sequence(123456);

  proto::WSMessage frame;
  frame.mutable_header()->set_reqid("a1b2c3");
  frame.mutable_header()->set_cmd("push_message");
  frame.mutable_data()->PackFrom(push);
  return frame.SerializeAsString();
}

// Frames are dispatched `batch` at a time, then the loop runs until the subscriber has them.
template <bool kUnpack>
void runDispatch(benchmark::State& state) {
  core::setAppLogSink([](std::string_view) {});
  core::sessionToken = "bench-token";
  const core::WsFrame frame{true, typicalPushFrame()};
  const auto batch = state.range(0);
  std::int64_t received = 0;
  std::int64_t sequenceSum = 0;
  auto sub = core::eventBus().on<core::WSMessage>([&](const core::WSMessage& m) {
    ++received;
    if constexpr (kUnpack) {
      proto::PushMessage pushed;
      m.data().UnpackTo(&pushed);
      sequenceSum += pushed.sequence();
    }
  });
  auto& dispatcher = core::WsPushDispatcher::instance();
  std::int64_t expected = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < batch; ++i) dispatcher.dispatchPush(frame);
    expected += batch;
    while (received < expected) g_main_context_iteration(nullptr, FALSE);
  }
  benchmark::DoNotOptimize(sequenceSum);
  state.SetItemsProcessed(received);
  state.SetBytesProcessed(received * static_cast<std::int64_t>(frame.data.size()));
  core::sessionToken.clear();
  core::setAppLogSink({});
}

void BM_DispatchPushMessage(benchmark::State& state) { runDispatch<false>(state); }
void BM_DispatchAndUnpackPushMessage(benchmark::State& state) { runDispatch<true>(state); }

BENCHMARK(BM_DispatchPushMessage)->Arg(1)->Arg(64);
BENCHMARK(BM_DispatchAndUnpackPushMessage)->Arg(1)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
