// core::rtc over the real engine plugin: two connections of one engine talk on 127.0.0.1,
// with the candidates relayed by the client, a data channel both ways, a video track drawn
// by a renderer at the view's size, and a sender whose track is swapped without a new offer.
#include "core/rtc/rtc.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "engine/texture_registry.h"
#include "plugins/rtc/media.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/loop.h"

namespace {

using namespace core::rtc;

class RtcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("LARKBAY_MEDIA_CAPTURE_SOURCE", "test", TRUE);
    g_setenv("LARKBAY_AUDIO_OUTPUT", "none", TRUE);
    g_setenv("LARKBAY_ICE_LOCAL_ADDRESSES", "127.0.0.1", TRUE);
    core::setPlatformMessenger(messenger_);
    core::blockOn(configureEngine());
  }
  void TearDown() override { core::setPlatformMessenger(nullptr); }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::WebRtcPlugin plugin_{messenger_};
};

// The latest frame's size in the renderer's texture, once one of that size arrived.
bool waitFrame(std::int64_t textureId, int width, int height) {
  auto texture = engine::TextureRegistry::instance().lookup(textureId);
  return texture && testsupport::runLoopUntil([&] {
           auto f = texture->frame();
           return f && f->width == width && f->height == height;
         });
}

TEST_F(RtcClientTest, TwoConnectionsExchangeDataAndVideo) {
  auto caller = core::blockOn(PeerConnection::create(engine::ValueMap{}));
  auto callee = core::blockOn(PeerConnection::create(engine::ValueMap{}));
  std::vector<core::Subscription> subs;
  subs.push_back(caller->onIceCandidate(
      [&](const IceCandidate& c) { callee->addCandidate(c).detach(); }));
  subs.push_back(callee->onIceCandidate(
      [&](const IceCandidate& c) { caller->addCandidate(c).detach(); }));
  std::string calleeState;
  subs.push_back(callee->onState("connectionState", [&](const std::string& s) { calleeState = s; }));
  std::vector<std::string> callerSignaling;
  subs.push_back(caller->onState("signalingState",
                                 [&](const std::string& s) { callerSignaling.push_back(s); }));
  std::shared_ptr<MediaStreamTrack> remoteVideo;
  subs.push_back(callee->onTrack([&](const TrackEvent& e) {
    if (e.track->kind() == "video") remoteVideo = e.track;
  }));
  std::shared_ptr<DataChannel> incoming;
  std::vector<DataChannelMessage> atCallee, atCaller;
  subs.push_back(callee->onDataChannel([&](std::shared_ptr<DataChannel> ch) {
    incoming = ch;
    subs.push_back(ch->onMessage([&](const DataChannelMessage& m) { atCallee.push_back(m); }));
  }));

  auto stream = core::blockOn(getUserMedia(engine::ValueMap{
      {"video", engine::ValueMap{{"width", 320}, {"height", 240}}}}));
  ASSERT_EQ(stream->tracksOf("video").size(), 1u);
  auto sender = core::blockOn(caller->addTrack(stream->tracksOf("video").front(), stream));
  auto channel = core::blockOn(caller->createDataChannel(
      "fileTransfer", engine::ValueMap{{"ordered", true}, {"protocol", "sctp"}}));
  EXPECT_EQ(channel->label(), "fileTransfer");
  subs.push_back(channel->onMessage([&](const DataChannelMessage& m) { atCaller.push_back(m); }));

  SessionDescription offer = core::blockOn(caller->createOffer());
  EXPECT_EQ(offer.type, "offer");
  core::blockOn(caller->setLocalDescription(offer));
  core::blockOn(callee->setRemoteDescription(offer));
  SessionDescription answer = core::blockOn(callee->createAnswer());
  core::blockOn(callee->setLocalDescription(answer));
  core::blockOn(caller->setRemoteDescription(answer));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return calleeState == "connected"; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return channel->state() == "open" && incoming; }));

  core::blockOn(channel->send(std::string("hello")));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !atCallee.empty(); }));
  EXPECT_FALSE(atCallee[0].binary);
  EXPECT_EQ(atCallee[0].text, "hello");
  core::blockOn(incoming->send(engine::Bytes(20480, 7)));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !atCaller.empty(); }));
  EXPECT_TRUE(atCaller[0].binary);
  EXPECT_EQ(atCaller[0].data, engine::Bytes(20480, 7));

  // The remote picture, scaled in the pipeline to what the view draws.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return remoteVideo != nullptr; }));
  VideoRenderer renderer;
  core::blockOn(renderer.initialize());
  core::blockOn(renderer.setSource(remoteVideo));
  core::blockOn(renderer.setSize(160, 160, false));
  EXPECT_TRUE(waitFrame(renderer.textureId(), 160, 120));
  core::blockOn(renderer.setSize(160, 160, true));
  EXPECT_TRUE(waitFrame(renderer.textureId(), 212, 160));

  // A second track of the same camera shares its capture pipeline; on the same sender it
  // needs no new negotiation, and the picture goes on in its own size.
  const int pipelines = plugins::rtc::livePipelines();
  auto second = core::blockOn(getUserMedia(engine::ValueMap{
      {"video", engine::ValueMap{{"width", 640}, {"height", 480}}}}));
  EXPECT_EQ(plugins::rtc::livePipelines(), pipelines);
  const std::size_t signalingBefore = callerSignaling.size();
  core::blockOn(sender->replaceTrack(second->tracksOf("video").front()));
  core::blockOn(renderer.setSize(0, 0, false));
  EXPECT_TRUE(waitFrame(renderer.textureId(), 640, 480));
  EXPECT_EQ(callerSignaling.size(), signalingBefore);

  auto stats = core::blockOn(caller->getStats());
  bool outbound = false;
  for (const engine::Value& r : stats) outbound |= r["type"].asString() == "outbound-rtp";
  EXPECT_TRUE(outbound);
  EXPECT_THROW(core::blockOn(caller->restartIce()), core::PlatformError);

  core::blockOn(renderer.dispose());
  core::blockOn(caller->close());
  core::blockOn(callee->close());
  core::blockOn(stream->dispose());
  core::blockOn(second->dispose());
}

}  // namespace

namespace {

// With the test capture source the engine lists the test devices, and a device that comes
// or goes reaches the change listeners with the whole new list.
TEST_F(RtcClientTest, DevicesAreListedAndTheirChangesFollowed) {
  std::vector<MediaDeviceInfo> devices = core::blockOn(enumerateDevices());
  std::vector<std::string> kinds;
  for (const auto& d : devices) kinds.push_back(d.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"audioinput", "videoinput", "audiooutput"}));
  EXPECT_EQ(devices[0].deviceId, "test-microphone");

  std::vector<std::vector<MediaDeviceInfo>> changes;
  auto sub = onDeviceChange([&](const std::vector<MediaDeviceInfo>& list) { changes.push_back(list); });
  auto add = [](const char* method, engine::ValueMap args) {
    return core::blockOn(core::invokePlatform(kWebRtcChannel, method, engine::Value(std::move(args))))
        .asBool();
  };
  EXPECT_TRUE(add("addTestDevice", {{"kind", "videoinput"}, {"deviceId", "usb-cam"}, {"label", "USB 摄像头"}}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return changes.size() == 1; }));
  ASSERT_EQ(changes[0].size(), 4u);
  EXPECT_EQ(changes[0][3].label, "USB 摄像头");
  EXPECT_EQ(changes[0][3].kind, "videoinput");
  EXPECT_FALSE(add("addTestDevice", {{"kind", "videoinput"}, {"deviceId", "usb-cam"}, {"label", "again"}}));
  EXPECT_TRUE(add("removeTestDevice", {{"deviceId", "usb-cam"}}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return changes.size() == 2; }));
  EXPECT_EQ(changes[1].size(), 3u);
  EXPECT_FALSE(add("removeTestDevice", {{"deviceId", "usb-cam"}}));
}

}  // namespace
