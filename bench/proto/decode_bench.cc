// Decoding what the client receives most: a pushed chat message frame, and a large
// conversation list answer.
#include <benchmark/benchmark.h>
#include <google/protobuf/any.pb.h>

#include <cstddef>
#include <string>

#include "core/proto/any_util.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/realtime.pb.h"

namespace {

constexpr std::size_t kConversationListBytes = 5 * 1024 * 1024;
constexpr auto kTypeUrlPrefix = "type.googleapis.com/";

std::string typicalPushFrame() {
  proto::PushMessage push;
  push.set_msgid("8f1c2d3e4b5a69788796a5b4c3d2e1f0");
  auto* sender = push.mutable_sender();
  sender->set_senderid("7356284");
  sender->set_sendertype(proto::SENDER_TYPE_USER);
  sender->set_sendernickname("林间小径");
  sender->set_senderavatarurl("https://cdn.example.invalid/avatar/2024/05/7356284.jpg");
  sender->set_isvip(1);
  sender->add_tags("管理员");
  push.set_recvid("4410298");
  push.set_chatid("big-group-001");
  push.set_chattype(proto::CT_GROUP);
  auto* content = push.mutable_content();
  content->set_text("大家好，今晚八点在老地方集合，记得带上资料和笔记本电脑，有问题群里说一声。");
  content->add_at("4410298");
  push.set_contenttype(proto::CONTENT_TYPE_TEXT);
  push.set_sendtime(1717000000123);
  push.set_sequence(123456);
  push.set_updatetime(1717000000123);

  proto::WSMessage frame;
  frame.mutable_header()->set_reqid("a1b2c3");
  frame.mutable_header()->set_cmd("push_message");
  frame.mutable_data()->set_type_url(std::string(kTypeUrlPrefix) + "proto.PushMessage");
  frame.mutable_data()->set_value(push.SerializeAsString());
  return frame.SerializeAsString();
}

std::string conversationList(std::size_t targetBytes, int* count) {
  proto::ConversationListResponse response;
  response.mutable_header()->set_code(proto::CS_SUCCESS);
  response.set_hash("e3b0c44298fc1c149afbf4c8996fb924");
  int i = 0;
  while (response.ByteSizeLong() < targetBytes) {
    auto* item = response.add_conversations();
    const std::string id = std::to_string(1000000 + i);
    item->set_chatid(id);
    item->set_chattype(i % 3 == 0 ? proto::CT_GROUP : proto::CT_P2P);
    item->set_conversationname("会话 " + id);
    item->set_conversationcontent("最近一条消息的摘要文字，通常有二三十个字左右。");
    item->set_sort(i);
    item->set_unreadcount(i % 7);
    item->set_avatarurl("https://cdn.example.invalid/avatar/" + id + ".png");
    item->set_updatetime(1717000000000 + i);
    item->set_msgtime(1717000000000 + i);
    item->set_chatname("会话 " + id);
    if (i % 10 == 0) {
      auto* at = item->add_atrecords();
      at->set_userid("7356284");
      at->set_sourcenickname("林间小径");
      at->set_sequence(i);
    }
    ++i;
  }
  *count = i;
  response.set_conversationstotal(i);
  return response.SerializeAsString();
}

void BM_DecodePushFrame(benchmark::State& state) {
  const std::string bytes = typicalPushFrame();
  for (auto _ : state) {
    proto::WSMessage frame;
    if (!frame.ParseFromString(bytes)) state.SkipWithError("frame did not parse");
    auto push = core::unpackAnyAs<proto::PushMessage>(frame.data());
    benchmark::DoNotOptimize(push);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["frame_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodePushFrame);

void BM_DecodeConversationList5MB(benchmark::State& state) {
  int count = 0;
  const std::string bytes = conversationList(kConversationListBytes, &count);
  for (auto _ : state) {
    proto::ConversationListResponse response;
    if (!response.ParseFromString(bytes)) state.SkipWithError("list did not parse");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["conversations"] = count;
}
BENCHMARK(BM_DecodeConversationList5MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
