// The LiveKit protocol as our generated classes read and write it, against @livekit/protocol
// (the encoder the SDK uses): every case of livekit_golden_cases.json encoded by Node decodes
// here to the same message with nothing left unknown, and our encoding decodes there to it.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/proto/livekit/livekit_models.pb.h"
#include "core/proto/livekit/livekit_rtc.pb.h"
#include "tests/support/loop.h"
#include "tests/support/run_program.h"

namespace {

using google::protobuf::Message;
using nlohmann::json;

const std::string kDir = LIVEKIT_GOLDEN_DIR;

json cases() {
  std::ifstream in(kDir + "/livekit_golden_cases.json");
  return json::parse(in);
}

std::unique_ptr<Message> fromJson(const json& c) {
  const auto* descriptor =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
          c["type"].get<std::string>());
  if (!descriptor) return nullptr;
  std::unique_ptr<Message> m(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
  const auto status = google::protobuf::util::JsonStringToMessage(c["json"].dump(), m.get());
  EXPECT_TRUE(status.ok()) << status.ToString();
  return m;
}

// A field that only one side knows shows up here as unknown.
void expectNoUnknownFields(const Message& m, const std::string& path) {
  const auto* reflection = m.GetReflection();
  EXPECT_EQ(reflection->GetUnknownFields(m).field_count(), 0) << "unknown fields in " << path;
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  reflection->ListFields(m, &fields);
  for (const auto* f : fields) {
    if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (f->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(m, f); ++i) {
        expectNoUnknownFields(reflection->GetRepeatedMessage(m, f, i), path + "." + f->name());
      }
    } else {
      expectNoUnknownFields(reflection->GetMessage(m, f), path + "." + f->name());
    }
  }
}

std::string bytesOf(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string hexOf(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

json runGolden(std::vector<std::string> args) {
  args.insert(args.begin(), {"node", "livekit_golden.mjs"});
  const auto result = testsupport::runProgram(args, kDir);
  EXPECT_TRUE(result.ok) << result.err;
  return json::parse(result.out, nullptr, false);
}

TEST(LiveKitGolden, NodeEncodingsDecodeToTheSameMessages) {
  const json table = cases();
  const json encoded = runGolden({"encode", kDir + "/livekit_golden_cases.json"});
  ASSERT_TRUE(encoded.is_object());
  for (const auto& c : table) {
    const std::string name = c["name"];
    SCOPED_TRACE(name);
    auto expected = fromJson(c);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(encoded.contains(name));
    std::unique_ptr<Message> decoded(expected->New());
    ASSERT_TRUE(decoded->ParseFromString(bytesOf(encoded[name])));
    expectNoUnknownFields(*decoded, name);
    std::string diff;
    google::protobuf::util::MessageDifferencer differ;
    differ.ReportDifferencesToString(&diff);
    EXPECT_TRUE(differ.Compare(*decoded, *expected)) << diff;
  }
}

TEST(LiveKitGolden, OurEncodingsDecodeInNodeToTheSameMessages) {
  const json table = cases();
  json ours = json::object();
  for (const auto& c : table) {
    auto m = fromJson(c);
    ASSERT_TRUE(m) << c["type"];
    ours[c["name"].get<std::string>()] = hexOf(m->SerializeAsString());
  }
  testsupport::TempDir dir;
  std::ofstream(dir.file("ours.json")) << ours.dump();
  const json verdicts =
      runGolden({"check", kDir + "/livekit_golden_cases.json", dir.file("ours.json")});
  ASSERT_TRUE(verdicts.is_object());
  for (const auto& c : table) {
    EXPECT_EQ(verdicts.value(c["name"].get<std::string>(), ""), "ok") << c["name"];
  }
}

// The fields the room code reads, through the generated accessors.
TEST(LiveKitGolden, JoinAndDataPacketReadFieldByField) {
  const json encoded = runGolden({"encode", kDir + "/livekit_golden_cases.json"});
  ASSERT_TRUE(encoded.is_object());
  livekit::SignalResponse join;
  ASSERT_TRUE(join.ParseFromString(bytesOf(encoded["response_join"])));
  ASSERT_EQ(join.message_case(), livekit::SignalResponse::kJoin);
  const auto& me = join.join().participant();
  EXPECT_EQ(me.identity(), "10001");
  EXPECT_EQ(me.state(), livekit::ParticipantInfo::JOINED);
  EXPECT_EQ(me.attributes().at("avatarUrl"), "https://cdn.example/a.png");
  EXPECT_EQ(me.attributes().at("nickname"), "爱丽丝");
  ASSERT_EQ(join.join().other_participants_size(), 1);
  const auto& track = join.join().other_participants(0).tracks(0);
  EXPECT_EQ(track.type(), livekit::VIDEO);
  EXPECT_EQ(track.source(), livekit::TrackSource::CAMERA);
  ASSERT_EQ(join.join().ice_servers_size(), 2);
  EXPECT_EQ(join.join().ice_servers(1).urls(0), "turn:127.0.0.1:3478?transport=udp");
  EXPECT_EQ(join.join().server_info().protocol(), 16);

  livekit::SignalRequest ping;
  ASSERT_TRUE(ping.ParseFromString(bytesOf(encoded["request_ping_req"])));
  EXPECT_EQ(ping.ping_req().timestamp(), 9007199254740993LL);  // past a double's exact range

  livekit::DataPacket title;
  ASSERT_TRUE(title.ParseFromString(bytesOf(encoded["data_title_lossy"])));
  EXPECT_EQ(title.kind(), livekit::DataPacket::LOSSY);
  ASSERT_EQ(title.value_case(), livekit::DataPacket::kUser);
  EXPECT_EQ(title.user().payload(), R"({"type":"titleEdit","title":"周会"})");
  EXPECT_FALSE(title.user().has_topic());

  livekit::DataPacket reliable;
  ASSERT_TRUE(reliable.ParseFromString(bytesOf(encoded["data_reliable_topic"])));
  EXPECT_EQ(reliable.kind(), livekit::DataPacket::RELIABLE);
  EXPECT_EQ(reliable.user().topic(), "chat");
  EXPECT_EQ(reliable.user().payload(), std::string("\x00\x01\x02\xff", 4));
}

}  // namespace
