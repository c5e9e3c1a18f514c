// The WebRTC engine against aiortc, an independent stack, on 127.0.0.1: offers and answers
// both ways, data channel messages, media decoded on each side, disabled tracks, close.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "plugins/rtc/media.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace rtctest;
using nlohmann::json;

constexpr int kBigMessage = 20480;
constexpr int kMessages = 8;

class AiortcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    baseline_ = plugins::rtc::livePipelines();
  }

  testsupport::LinePeer peer_{{"/usr/bin/python3", peerScript("aiortc_peer.py")}};
  RtcApp app_;
  int baseline_ = 0;

  // The engine offers; aiortc answers.
  std::string engineOffers(const std::function<void(const std::string&)>& prepare) {
    const std::string pc = app_.createPeer();
    app_.relayCandidates(pc, peer_);
    prepare(pc);
    ValueMap offer = app_.description(pc, "createOffer");
    peer_.send({{"cmd", "accept"}, {"sdp", offer["sdp"].asString()}});
    json answer = peer_.take("description");
    app_.setRemote(pc, "answer", answer.value("sdp", ""));
    return pc;
  }

  // aiortc offers; the engine answers, adding its tracks first when asked.
  std::string peerOffers(json offerCommand, const std::function<void(const std::string&)>& prepare) {
    offerCommand["cmd"] = "offer";
    peer_.send(offerCommand);
    json offer = peer_.take("description");
    const std::string pc = app_.createPeer();
    app_.relayCandidates(pc, peer_);
    prepare(pc);
    app_.setRemote(pc, "offer", offer.value("sdp", ""));
    ValueMap answer = app_.description(pc, "createAnswer");
    peer_.send({{"cmd", "answer"}, {"sdp", answer["sdp"].asString()}});
    return pc;
  }

  // Test-source tracks added to `pc`; returns {audio, video} track ids.
  std::pair<std::string, std::string> addTestMedia(const std::string& pc) {
    Value stream = app_.call(
        "getUserMedia", {{"constraints", ValueMap{{"audio", true},
                                                  {"video", ValueMap{{"width", 320},
                                                                     {"height", 240}}}}}});
    std::string audio, video;
    for (const Value& t : stream["tracks"].asList()) {
      (t["kind"].asString() == "audio" ? audio : video) = t["id"].asString();
      app_.call("addTrack", {{"peerConnectionId", pc},
                             {"trackId", t["id"]},
                             {"streamIds", ValueList{stream["streamId"]}}});
    }
    return {audio, video};
  }

  Value stat(const std::string& pc, const std::string& type, const std::string& kind) {
    Value reports = app_.call("getStats", {{"peerConnectionId", pc}});
    for (const Value& r : reports.asList()) {
      if (r["type"].asString() == type && (kind.empty() || r["kind"].asString() == kind)) return r;
    }
    return {};
  }
};

bool fromPc(const Value& e, const std::string& pc) { return e["peerConnectionId"].asString() == pc; }

TEST_F(AiortcTest, DataChannelMessagesBothWaysInOrder) {
  std::string channelId;
  const std::string pc = engineOffers([&](const std::string& pc) {
    Value ch = app_.call("createDataChannel",
                         {{"peerConnectionId", pc},
                          {"label", "fileTransfer"},
                          {"options", ValueMap{{"ordered", true},
                                               {"maxRetransmitTime", -1},
                                               {"maxRetransmits", -1},
                                               {"protocol", "sctp"},
                                               {"negotiated", false},
                                               {"id", 0}}}});
    channelId = ch["dataChannelId"].asString();
    EXPECT_EQ(ch["label"].asString(), "fileTransfer");
  });
  EXPECT_EQ(peer_.take("channel").value("label", ""), "fileTransfer");
  app_.waitEvent("dataChannelState", [&](const Value& e) {
    return e["dataChannelId"].asString() == channelId && e["state"].asString() == "open";
  });
  app_.waitState(pc, "connectionState", "connected");
  // With data channels only, the ICE state still reaches the application.
  app_.waitState(pc, "iceConnectionState", "connected");

  // Engine -> aiortc: text, then binary of 20480 bytes, numbered.
  app_.call("dataChannelSetBufferedAmountLowThreshold",
            {{"dataChannelId", channelId}, {"threshold", 0}});
  for (int i = 0; i < kMessages; ++i) {
    engine::Bytes body(kBigMessage);
    for (int k = 0; k < kBigMessage; ++k) body[k] = static_cast<std::uint8_t>((i + k) % 251);
    body[0] = body[1] = body[2] = 0;
    body[3] = static_cast<std::uint8_t>(i);
    app_.call("dataChannelSend", {{"dataChannelId", channelId}, {"type", "text"},
                                  {"data", std::to_string(i) + ":hello"}});
    app_.call("dataChannelSend",
              {{"dataChannelId", channelId}, {"type", "binary"}, {"data", std::move(body)}});
  }
  // Sent faster than SCTP drains: the amount rises, then falls to the threshold.
  app_.waitEvent("bufferedAmountLow", [&](const Value& e) {
    return e["dataChannelId"].asString() == channelId;
  });
  for (int i = 0; i < kMessages; ++i) {
    json text = peer_.take("message");
    EXPECT_FALSE(text.value("binary", true));
    EXPECT_EQ(text["seq"], std::to_string(i));
    json bin = peer_.take("message");
    EXPECT_TRUE(bin.value("binary", false));
    EXPECT_EQ(bin.value("size", 0), kBigMessage);
    EXPECT_EQ(bin.value("seq", -1), i);
  }
  EXPECT_EQ(app_.call("dataChannelGetBufferedAmount", {{"dataChannelId", channelId}}).asInt(-1),
            0);

  // aiortc -> engine, in order.
  peer_.send({{"cmd", "send"}, {"binary", true}, {"size", kBigMessage}, {"count", kMessages}});
  peer_.send({{"cmd", "send"}, {"binary", false}, {"size", 10}, {"count", 1}});
  std::vector<Value> got;
  testsupport::runLoopUntil([&] {
    got.clear();
    for (const Value& e : app_.events) {
      if (e["event"].asString() == "dataChannelMessage" && e["dataChannelId"].asString() == channelId)
        got.push_back(e);
    }
    return got.size() == kMessages + 1;
  });
  ASSERT_EQ(got.size(), std::size_t(kMessages + 1));
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_TRUE(got[i]["binary"].asBool());
    const engine::Bytes& b = got[i]["data"].asBytes();
    ASSERT_EQ(b.size(), std::size_t(kBigMessage));
    EXPECT_EQ(b[3], i);
    int wrong = 0;
    for (int k = 0; k + 4 < kBigMessage; ++k) wrong += b[4 + k] != (i + k) % 251;
    EXPECT_EQ(wrong, 0) << "message " << i;
  }
  EXPECT_FALSE(got[kMessages]["binary"].asBool());
  EXPECT_EQ(got[kMessages]["data"].asString(), "0:xxxxxxxx");
}

TEST_F(AiortcTest, PeerOffersMediaAndChannelEngineAnswersBothDecode) {
  std::pair<std::string, std::string> local;
  const std::string pc = peerOffers({{"audio", true}, {"video", true}, {"channel", "chat"}},
                                    [&](const std::string& pc) { local = addTestMedia(pc); });
  app_.waitState(pc, "connectionState", "connected");
  // The channel aiortc opened reaches the application.
  Value announced = app_.waitEvent("dataChannel", [&](const Value& e) { return fromPc(e, pc); });
  EXPECT_EQ(announced["label"].asString(), "chat");
  // Both of aiortc's tracks arrive with its stream.
  Value track = app_.waitEvent("track", [&](const Value& e) {
    return fromPc(e, pc) && e["track"]["kind"].asString() == "video";
  });
  EXPECT_EQ(track["streams"].asList().size(), 1u);
  app_.waitEvent("track", [&](const Value& e) {
    return fromPc(e, pc) && e["track"]["kind"].asString() == "audio";
  });

  // The engine decodes aiortc's picture and sound, as its statistics show.
  Value video, audio;
  testsupport::runLoopUntil([&] {
    video = stat(pc, "inbound-rtp", "video");
    audio = stat(pc, "inbound-rtp", "audio");
    return video["framesDecoded"].asInt() > 10 && audio["totalSamplesReceived"].asInt() > 4800;
  });
  EXPECT_GT(video["framesDecoded"].asInt(), 10) << video.debugString();
  EXPECT_EQ(video["frameWidth"].asInt(), 320);
  EXPECT_EQ(video["frameHeight"].asInt(), 240);
  EXPECT_GT(audio["totalSamplesReceived"].asInt(), 4800) << audio.debugString();
  EXPECT_GT(video["bytesReceived"].asInt(), 0);

  // And aiortc decodes the engine's test sources.
  json report;
  testsupport::runLoopUntil([&] {
    peer_.send({{"cmd", "report"}});
    report = peer_.take("report");
    return report.value("video", 0) > 10 && report.value("audio", 0) > 10;
  });
  EXPECT_GT(report.value("video", 0), 10) << report.dump();
  EXPECT_GT(report.value("audio", 0), 10) << report.dump();
  EXPECT_EQ(report["size"], json({320, 240}));
  EXPECT_GT(report.value("luma", 0.0), 40.0);  // the colour bars, not black
}

TEST_F(AiortcTest, DisabledTrackSendsBlackAndCloseFreesEverything) {
  std::pair<std::string, std::string> local;
  std::string pc = engineOffers([&](const std::string& pc) { local = addTestMedia(pc); });
  app_.waitState(pc, "connectionState", "connected");
  auto luma = [&](const std::function<bool(double)>& ok) {
    json report;
    testsupport::runLoopUntil([&] {
      peer_.send({{"cmd", "report"}});
      report = peer_.take("report");
      return report["luma"].is_number() && ok(report.value("luma", 0.0));
    });
    return report["luma"].is_number() ? report.value("luma", 0.0) : -1.0;
  };
  EXPECT_GT(luma([](double l) { return l > 40; }), 40.0);
  app_.call("mediaStreamTrackSetEnabled", {{"trackId", local.second}, {"enabled", false}});
  // Black in limited range is 16; the encoder may wander a little.
  EXPECT_LT(luma([](double l) { return l < 20; }), 20.0);
  app_.call("mediaStreamTrackSetEnabled", {{"trackId", local.second}, {"enabled", true}});
  EXPECT_GT(luma([](double l) { return l > 40; }), 40.0);

  // Closing the connection and ending the tracks frees every pipeline and element.
  EXPECT_GT(plugins::rtc::livePipelines(), baseline_);
  app_.call("close", {{"peerConnectionId", pc}});
  app_.call("trackStop", {{"trackId", local.first}});
  app_.call("trackStop", {{"trackId", local.second}});
  testsupport::runLoopUntil([&] { return plugins::rtc::livePipelines() == baseline_; });
  EXPECT_EQ(plugins::rtc::livePipelines(), baseline_);
  EXPECT_FALSE(app_.attempt("createOffer", {{"peerConnectionId", pc}}).ok());
}

}  // namespace
