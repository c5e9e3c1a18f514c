// The WebRTC engine against headless chromium (fake camera and microphone) on 127.0.0.1:
// offers and answers both ways with media decoded on each side, data channel messages both
// ways, and a replaced track that chromium sees without a new negotiation.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "engine/texture_registry.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/video_view.h"

namespace {

using namespace rtctest;
using nlohmann::json;

constexpr int kBigMessage = 20480;
constexpr int kMessages = 4;

class ChromiumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  }

  testsupport::LinePeer peer_{{"/usr/bin/python3", peerScript("chromium_peer.py")}};
  RtcApp app_;

  json report(const std::function<bool(const json&)>& done) {
    json r;
    testsupport::runLoopUntil([&] {
      peer_.send({{"cmd", "report"}});
      r = peer_.take("report");
      return r.is_object() && done(r);
    });
    return r;
  }

  std::string addTestVideo(const std::string& pc, int width, int height, std::string* senderId) {
    Value stream = app_.call("getUserMedia",
                             {{"constraints", ValueMap{{"video", ValueMap{{"width", width},
                                                                          {"height", height}}}}}});
    const std::string track = stream["tracks"].asList().at(0)["id"].asString();
    if (pc.empty()) return track;
    Value sender = app_.call("addTrack", {{"peerConnectionId", pc},
                                          {"trackId", track},
                                          {"streamIds", ValueList{stream["streamId"]}}});
    if (senderId) *senderId = sender["senderId"].asString();
    return track;
  }
};

bool fromPc(const Value& e, const std::string& pc) { return e["peerConnectionId"].asString() == pc; }

TEST_F(ChromiumTest, ChromiumOffersMediaEngineAnswersBothDecodeAndExchangeMessages) {
  peer_.send({{"cmd", "offer"}, {"audio", true}, {"video", true}, {"channel", "chat"}});
  json offer = peer_.take("description", {}, std::chrono::seconds(60));
  ASSERT_TRUE(offer.is_object()) << "chromium did not start";
  const std::string pc = app_.createPeer();
  app_.relayCandidates(pc, peer_);
  app_.takePeerCandidates(pc, peer_);
  Value audio = app_.call("getUserMedia", {{"constraints", ValueMap{{"audio", true}}}});
  app_.call("addTrack", {{"peerConnectionId", pc},
                         {"trackId", audio["tracks"].asList().at(0)["id"]},
                         {"streamIds", ValueList{audio["streamId"]}}});
  addTestVideo(pc, 320, 240, nullptr);
  app_.setRemote(pc, "offer", offer.value("sdp", ""));
  ValueMap answer = app_.description(pc, "createAnswer");
  peer_.send({{"cmd", "answer"}, {"sdp", answer["sdp"].asString()}});
  app_.waitState(pc, "connectionState", "connected");

  // Chromium decodes the engine's picture and sound.
  // The level is of the latest packets: the first ones after the start may still be quiet.
  json r = report([](const json& r) {
    return r.value("video", 0) > 10 && r.value("audio", 0) > 4800 && r.value("audioLevel", 0.0) > 0.05;
  });
  EXPECT_GT(r.value("video", 0), 10) << r.dump();
  EXPECT_GT(r.value("audio", 0), 4800) << r.dump();
  EXPECT_GT(r.value("audioLevel", 0.0), 0.05) << r.dump();  // the tone, not silence
  EXPECT_EQ(r["size"], json({320, 240}));

  // The engine decodes chromium's fake camera, and a view shows it.
  Value track = app_.waitEvent("track", [&](const Value& e) {
    return fromPc(e, pc) && e["track"]["kind"].asString() == "video";
  });
  Value renderer = app_.call("createVideoRenderer");
  const std::int64_t texture = renderer["textureId"].asInt();
  app_.call("videoRendererSetSource", {{"textureId", texture}, {"trackId", track["track"]["id"]}});
  app_.call("videoRendererSetSize", {{"textureId", texture}, {"width", 320}, {"height", 240}, {"fit", "cover"}});
  auto frames = engine::TextureRegistry::instance().lookup(texture);
  ASSERT_TRUE(frames);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return frames->frameCount() > 10; }));
  uitest::TestWindow win(320, 240);
  auto* view = Gtk::make_managed<ui::VideoView>(texture);
  view->setFit(ui::VideoView::Fit::Cover);
  win.setContent(*view);
  testsupport::runLoopUntil([&] { return view->framesDrawn() > 0; });
  EXPECT_GT(view->framesDrawn(), 0u);
  uitest::writeSnapshot(*view, "calls/chromium_camera", 0xff000000);

  // Messages both ways, in order.
  Value channel = app_.waitEvent("dataChannel", [&](const Value& e) { return fromPc(e, pc); });
  const std::string channelId = channel["dataChannelId"].asString();
  for (int i = 0; i < kMessages; ++i) {
    engine::Bytes body(kBigMessage, static_cast<std::uint8_t>(i));
    body[0] = body[1] = body[2] = 0;
    body[3] = static_cast<std::uint8_t>(i);
    app_.call("dataChannelSend", {{"dataChannelId", channelId}, {"type", "binary"}, {"data", body}});
    app_.call("dataChannelSend", {{"dataChannelId", channelId}, {"type", "text"},
                                  {"data", std::to_string(i) + ":hi"}});
  }
  for (int i = 0; i < kMessages; ++i) {
    json bin = peer_.take("message");
    EXPECT_EQ(bin.value("seq", -1), i);
    EXPECT_EQ(bin.value("size", 0), kBigMessage);
    EXPECT_EQ(peer_.take("message")["seq"], std::to_string(i));
  }
  peer_.send({{"cmd", "send"}, {"binary", true}, {"size", kBigMessage}, {"count", kMessages}});
  std::vector<Value> got;
  testsupport::runLoopUntil([&] {
    got.clear();
    for (const Value& e : app_.events) {
      if (e["event"].asString() == "dataChannelMessage" && e["dataChannelId"].asString() == channelId)
        got.push_back(e);
    }
    return got.size() == kMessages;
  });
  ASSERT_EQ(got.size(), std::size_t(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    const engine::Bytes& b = got[i]["data"].asBytes();
    ASSERT_EQ(b.size(), std::size_t(kBigMessage));
    EXPECT_EQ(b[3], i);
    EXPECT_EQ(b[4 + 50], (i + 50) % 251);
  }
  app_.call("videoRendererDispose", {{"textureId", texture}});
}

TEST_F(ChromiumTest, EngineOffersAndReplaceTrackChangesWhatChromiumSeesWithoutNegotiation) {
  const std::string pc = app_.createPeer();
  app_.relayCandidates(pc, peer_);
  app_.takePeerCandidates(pc, peer_);
  std::string sender;
  addTestVideo(pc, 320, 240, &sender);
  ValueMap offer = app_.description(pc, "createOffer");
  peer_.send({{"cmd", "accept"}, {"sdp", offer["sdp"].asString()}});
  json answer = peer_.take("description", {}, std::chrono::seconds(60));
  ASSERT_TRUE(answer.is_object()) << "chromium did not start";
  app_.setRemote(pc, "answer", answer.value("sdp", ""));
  app_.waitState(pc, "connectionState", "connected");
  json r = report([](const json& r) { return r.value("video", 0) > 10 && r.value("luma", 0.0) > 60; });
  EXPECT_GT(r.value("luma", 0.0), 60.0) << r.dump();  // the colour bars

  // A second track of the camera, dark: chromium's picture goes black on the same stream.
  const std::string dark = addTestVideo("", 320, 240, nullptr);
  app_.call("mediaStreamTrackSetEnabled", {{"trackId", dark}, {"enabled", false}});
  std::size_t signaling = 0;
  for (const Value& e : app_.events) signaling += e["event"].asString() == "signalingState";
  app_.call("replaceTrack", {{"peerConnectionId", pc}, {"senderId", sender}, {"trackId", dark}});
  r = report([](const json& r) { return r["luma"].is_number() && r.value("luma", 255.0) < 25; });
  EXPECT_LT(r.value("luma", 255.0), 25.0) << r.dump();
  std::size_t after = 0;
  for (const Value& e : app_.events) after += e["event"].asString() == "signalingState";
  EXPECT_EQ(after, signaling);
  EXPECT_TRUE(peer_.seen("description").empty());
}

}  // namespace
