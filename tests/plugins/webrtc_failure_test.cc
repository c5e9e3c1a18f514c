// Connections that cannot be made or that lose their peer end "failed": a path blocked
// from the start, and an aiortc peer killed while connected (no goodbye of any kind).
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "plugins/webrtc/peer_connection.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace rtctest;

std::vector<std::string> statesOf(const RtcApp& app, const std::string& pc,
                                  const std::string& kind) {
  std::vector<std::string> out;
  for (const Value& e : app.events) {
    if (e["event"].asString() == kind && e["peerConnectionId"].asString() == pc)
      out.push_back(e["state"].asString());
  }
  return out;
}

class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  }
  RtcApp app_;
};

// A data channel only: webrtcbin's own ICE state leaves that transport out, ours does not.
TEST_F(FailureTest, BlockedPathEndsFailed) {
  const std::string offerer = app_.createPeer();
  const std::string answerer = app_.createPeer();
  app_.call("createDataChannel",
            {{"peerConnectionId", offerer}, {"label", "blocked"}, {"options", ValueMap{}}});
  ValueMap offer = app_.description(offerer, "createOffer");
  app_.setRemote(answerer, "offer", offer["sdp"].asString());
  ValueMap answer = app_.description(answerer, "createAnswer");
  app_.setRemote(offerer, "answer", answer["sdp"].asString());
  // The answerer's candidates never arrive; the only one given leads nowhere, then the end.
  const std::string nowhere = "candidate:1 1 UDP 2122252543 127.0.0.1 " +
                              std::to_string(testsupport::freeLoopbackPort(true)) + " typ host";
  for (const std::string& text : {nowhere, std::string()}) {
    app_.call("addCandidate", {{"peerConnectionId", offerer},
                               {"candidate", ValueMap{{"candidate", text}, {"sdpMLineIndex", 0}}}});
  }
  app_.waitState(offerer, "connectionState", "failed");
  app_.waitState(offerer, "iceConnectionState", "failed");
  const std::vector<std::string> ice = statesOf(app_, offerer, "iceConnectionState");
  ASSERT_GE(ice.size(), 2u);
  EXPECT_EQ(ice.front(), "checking");
  EXPECT_EQ(ice.back(), "failed");
}

// libnice withdraws consent 50 s after the last answer to its keepalive checks (twice its
// fixed 25 s keepalive timer; no property shortens it).
TEST_F(FailureTest, KilledPeerEndsFailed) {
  testsupport::LinePeer peer({"/usr/bin/python3", peerScript("aiortc_peer.py")});
  const std::string pc = app_.createPeer();
  app_.relayCandidates(pc, peer);
  app_.call("createDataChannel",
            {{"peerConnectionId", pc}, {"label", "doomed"}, {"options", ValueMap{}}});
  ValueMap offer = app_.description(pc, "createOffer");
  peer.send({{"cmd", "accept"}, {"sdp", offer["sdp"].asString()}});
  app_.setRemote(pc, "answer", peer.take("description").value("sdp", ""));
  app_.waitState(pc, "connectionState", "connected");
  const std::string before = statesOf(app_, pc, "iceConnectionState").back();
  EXPECT_TRUE(before == "connected" || before == "completed") << before;

  peer.kill();
  // W3C: disconnected while checks go unanswered, failed once consent is gone.
  const auto lost = [&](const Value& e) {
    const std::string s = e["state"].asString();
    return e["peerConnectionId"].asString() == pc && (s == "failed" || s == "disconnected");
  };
  app_.waitEvent("iceConnectionState", lost, std::chrono::seconds(65));
  app_.waitEvent("connectionState", lost, std::chrono::seconds(5));
}

TEST(IceStates, CollatedAsW3CSays) {
  using plugins::webrtc::collateIceStates;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "new"},
      {{"new", "closed"}, "new"},
      {{"new", "connected"}, "checking"},
      {{"checking", "completed"}, "checking"},
      {{"completed", "closed"}, "completed"},
      {{"completed", "connected"}, "connected"},
      {{"connected", "disconnected", "checking"}, "disconnected"},
      {{"disconnected", "failed"}, "failed"},
  };
  for (const auto& [states, want] : cases) {
    EXPECT_EQ(collateIceStates(states), want) << ::testing::PrintToString(states);
  }
}

}  // namespace
