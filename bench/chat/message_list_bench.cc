// The message list of a long chat: 1,000 pushed messages into a list of 10,000 (time per
// insert, each one published to a listener as a view would be), and single publishes of the
// whole list at 10,000 items (a stream chunk, which rebuilds the list and its index, and a
// local message, which grows it at the newest end).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/state/container.h"
#include "features/chat/message_list.h"

namespace {

constexpr int kListSize = 10000;
constexpr int kPushes = 1000;

core::MessageItem message(std::int64_t sequence) {
  core::MessageItem m;
  m.msgId = "msg-" + std::to_string(sequence) + "-0123456789abcdef";
  m.sequence = sequence;
  m.contentType = proto::CONTENT_TYPE_TEXT;
  m.content.set_text("一条普通的群聊消息，长度和平常差不多。");
  m.position = "left";
  m.nickname = "李明";
  m.senderId = "100001";
  m.senderType = proto::SENDER_TYPE_USER;
  return m;
}

std::vector<core::MessageItem> newestPage() {
  std::vector<core::MessageItem> page;
  page.reserve(kListSize);
  for (std::int64_t s = kListSize; s >= 1; --s) page.push_back(message(s));
  return page;
}

struct Fixture {
  core::Container container;
  std::shared_ptr<chat::MessageListNotifier> list =
      container.get(chat::messageListProvider, std::string("g-bench"));
  std::size_t seen = 0;
  core::Subscription view = list->listen([this](const chat::MessageList& m) { seen += m.size(); });

  Fixture() { list->applySequencePage(0, newestPage(), kListSize); }
};

void BM_PushesIntoTenThousand(benchmark::State& state) {
  std::vector<core::MessageItem> pushes;
  for (int i = 1; i <= kPushes; ++i) pushes.push_back(message(kListSize + i));
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>();
    state.ResumeTiming();
    for (const auto& m : pushes) {
      fixture->list->addMessage(m, proto::CT_GROUP, proto::SENDER_TYPE_USER);
    }
    benchmark::DoNotOptimize(fixture->seen);
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
  state.counters["per_insert"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPushes,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PushesIntoTenThousand)->Unit(benchmark::kMillisecond);

void BM_PublishRebuildAtTenThousand(benchmark::State& state) {
  Fixture fixture;
  const std::string newest = fixture.list->messages().front()->msgId;
  for (auto _ : state) fixture.list->applyStreamChunk(newest, "字");
  benchmark::DoNotOptimize(fixture.seen);
}
BENCHMARK(BM_PublishRebuildAtTenThousand)->Unit(benchmark::kMicrosecond);

void BM_PublishLocalAtTenThousand(benchmark::State& state) {
  Fixture fixture;
  int n = 0;
  for (auto _ : state) {
    core::MessageItem local = message(0);
    local.msgId = "local-" + std::to_string(++n);
    fixture.list->addMessage(std::move(local));
  }
  benchmark::DoNotOptimize(fixture.seen);
}
BENCHMARK(BM_PublishLocalAtTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
