// core::livekit::Room over the real plugin against the fake SFU on 127.0.0.1: snapshots
// follow the room, change notifications come once per loop turn, speaker and quality
// updates reach the snapshots in order, a refused token fails the connect.
#include <glib.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/livekit/livekit.h"
#include "plugins/livekit/livekit_plugin.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/fake_sfu_process.h"
#include "tests/support/loop.h"
#include "tests/support/standin_livekit.h"

namespace {

using namespace core::livekit;

constexpr const char* kRoom = "room-7002";

class LiveKitRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    core::setPlatformMessenger(messenger_);
    core::blockOn(core::invokePlatform(
        kLiveKitChannel, "configure",
        engine::ValueMap{{"mediaCaptureSource", "test"},
                         {"audioOutput", "none"},
                         {"iceLocalAddresses", engine::ValueList{"127.0.0.1"}}}));
  }
  void TearDown() override {
    testsupport::drainLoop();
    core::setPlatformMessenger(nullptr);
  }
  std::string token(const std::string& identity, const std::string& secret = "") {
    standin::LiveKitKeys keys = standin::liveKitKeys();
    if (!secret.empty()) keys.apiSecret = secret;
    return standin::mintLiveKitToken({identity, "小明", kRoom, "", "小明"}, keys);
  }

  testsupport::FakeSfu sfu_{LIVEKIT_PROTO_PY_DIR, kRoom, "20001:小红"};
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::LiveKitPlugin plugin_{messenger_};
};

TEST_F(LiveKitRoomTest, SnapshotsFollowTheRoomWithOneChangePerTurn) {
  Room room;
  int changes = 0;
  auto changed = room.onChange([&] { ++changes; });
  // What each event's snapshot showed of the virtual participant, in the order they came.
  std::vector<std::string> seen;
  auto events = room.onEvent([&](const RoomEvent& e) {
    const RemoteParticipant* p = room.remoteParticipant("20001");
    if (e.name == "activeSpeakersChanged" && p && p->isSpeaking) seen.push_back("speaking");
    if (e.name == "connectionQualityChanged" && p &&
        p->connectionQuality == ConnectionQuality::Poor) {
      seen.push_back("poor");
    }
    if (e.name == "recordingStatusChanged" && room.snapshot().isRecording)
      seen.push_back("recording");
  });
  ConnectOptions options;
  options.microphone = true;
  core::blockOn(room.connect(sfu_.url(), token("10001"), options));
  EXPECT_EQ(room.snapshot().state, ConnectionState::Connected);
  EXPECT_EQ(room.snapshot().name, kRoom);
  const RemoteParticipant* other = room.remoteParticipant("20001");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->name, "小红");
  EXPECT_EQ(other->attributes.at("nickname"), "小红");
  EXPECT_EQ(other->audioPublications().size(), 1u);
  EXPECT_EQ(other->videoPublications().size(), 1u);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return room.snapshot().localParticipant.isMicrophoneEnabled(); }));
  EXPECT_FALSE(room.snapshot().localParticipant.isCameraEnabled());
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const RemoteParticipant* p = room.remoteParticipant("20001");
    return p && p->publicationOf(TrackSource::Camera)->subscribed();
  }));

  // Events of one loop turn give one change notification; a handed-out snapshot stays as it was.
  testsupport::drainLoop();
  const RoomSnapshot before = room.snapshot();
  changes = 0;
  for (const char* metadata : {"a", "b", "c"}) {
    room.applyEvent(engine::ValueMap{
        {"event", "roomMetadataChanged"}, {"roomId", room.id()}, {"metadata", metadata}});
  }
  EXPECT_EQ(changes, 0);
  testsupport::drainLoop();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(room.snapshot().metadata, "c");
  EXPECT_EQ(before.metadata, "");

  sfu_.control({{"cmd", "speaker"}, {"identity", "20001"}, {"level", "0.7"}});
  sfu_.control({{"cmd", "quality"}, {"identity", "20001"}, {"quality", "POOR"}});
  sfu_.control({{"cmd", "recording"}, {"on", "1"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"speaking", "poor", "recording"}));
  other = room.remoteParticipant("20001");
  EXPECT_NEAR(other->audioLevel, 0.7, 1e-6);
  EXPECT_TRUE(other->lastSpokeAt.has_value());

  core::blockOn(room.setMicrophoneEnabled(false));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !room.snapshot().localParticipant.isMicrophoneEnabled(); }));
  core::blockOn(room.disconnect());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return room.snapshot().state == ConnectionState::Disconnected; }));
  EXPECT_TRUE(room.snapshot().remoteParticipants.empty());
}

TEST_F(LiveKitRoomTest, ARefusedTokenFailsTheConnect) {
  Room room;
  try {
    core::blockOn(room.connect(sfu_.url(), token("10003", "wrong-secret"), {}));
    ADD_FAILURE() << "the connect did not fail";
  } catch (const core::PlatformError& e) {
    EXPECT_EQ(e.code(), "connect_failed");
    EXPECT_NE(std::string(e.what()).find("invalid token signature"), std::string::npos) << e.what();
  }
  EXPECT_EQ(room.snapshot().state, ConnectionState::Disconnected);
}

}  // namespace
