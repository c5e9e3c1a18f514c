// The process's session manager end to end on 127.0.0.1: the real engine plugin, the
// client's realtime link to the stand-in, which relays the manager's candidates; the far
// end is aiortc (a video call) or headless chromium (a transfer channel to a device). The
// test carries only what the other client's app would: the offer, the answer, and the
// far end's candidates pushed back through the stand-in.
#include <gtest/gtest.h>

#include "core/push/push_handlers.h"
#include "tests/features/calls/real_peer_env.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using calls::CallState;
using calls::SessionPtr;
using namespace peerstest;

constexpr int kFrame = 20480;
constexpr int kFrames = 4;

using PeerSessionE2eTest = RealPeerTest;

TEST_F(PeerSessionE2eTest, AVideoCallWithAiortcConnectsAndCompletes) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  relayTo(peer);
  std::vector<CallState> states;
  manager_->onCallStateChange = [&](SessionPtr, CallState s) { states.push_back(s); };
  std::vector<std::string> remoteKinds;
  manager_->onAddRemoteStream = [&](SessionPtr, calls::StreamPtr stream) {
    remoteKinds.push_back(stream->tracks().back()->kind());
  };

  json offer = core::blockOn(manager_->invitePeer(kFriend, "video"));
  ASSERT_TRUE(offer.contains("description"));
  const std::string sessionId = offer["session_id"];
  EXPECT_EQ(sessionId, std::string(kSelf) + "-" + kFriend);
  peer.send(
      {{"cmd", "accept"}, {"sdp", offer["description"]["sdp"]}, {"audio", true}, {"video", true}});
  json answer = peer.take("description");
  ASSERT_TRUE(answer.is_object());
  // The callee's answer comes back as a pushed signal.
  json info{{"description", {{"sdp", answer["sdp"]}, {"type", "answer"}}},
            {"session_id", sessionId}};
  service_->pushBinary(standin::signalFrame("answer", info.dump(), kFriend, kSelf));

  auto reached = [&](CallState s) {
    return testsupport::runLoopUntil(
        [&] { return std::find(states.begin(), states.end(), s) != states.end(); },
        std::chrono::seconds(25));
  };
  EXPECT_TRUE(reached(CallState::CallStateConnected));
  EXPECT_TRUE(reached(CallState::CallStateCompleted));
  EXPECT_EQ(states.front(), CallState::CallStateNew);
  EXPECT_EQ(std::find(states.begin(), states.end(), CallState::CallStateFailed), states.end());
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return remoteKinds.size() >= 2; }));
  EXPECT_FALSE(signals_->candidates().empty());
  // Our own candidates came back through the relay and were refused: not from the peer.
  EXPECT_TRUE(manager_->sessions[sessionId]->remoteCandidates.empty());
}

TEST_F(PeerSessionE2eTest, ATransferChannelToChromiumCarriesFullFramesBothWays) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("chromium_peer.py")});
  relayTo(peer);
  const std::string sessionId = "0f6e1c2a-8d3b-4b9e-a1c4-6f0d2e9b7a51";
  const std::string device = "friend-laptop";
  calls::ChannelPtr channel;
  std::vector<int> received;
  std::vector<CallState> states;
  manager_->onDataChannel = [&](SessionPtr, calls::ChannelPtr c) { channel = c; };
  manager_->onDataChannelMessage = [&](SessionPtr, calls::ChannelPtr,
                                       const core::rtc::DataChannelMessage& m) {
    received.push_back(m.binary ? static_cast<int>(m.data.size()) : -1);
  };
  manager_->onDataCallStateChange = [&](SessionPtr, CallState s) { states.push_back(s); };

  json offer = core::blockOn(manager_->invitePeer(kFriend, "data", device, sessionId));
  ASSERT_TRUE(offer.contains("description"));
  pushFarCandidates(peer, sessionId, device);
  peer.send({{"cmd", "accept"},
             {"sdp", offer["description"]["sdp"]},
             {"audio", false},
             {"video", false}});
  json answer = peer.take("description", {}, std::chrono::seconds(60));
  ASSERT_TRUE(answer.is_object()) << "chromium did not start";
  // What the transfer does with the answer: the remote description of the stored session.
  SessionPtr session = manager_->sessions.at(sessionId);
  EXPECT_EQ(session->deviceId.value_or(""), device);
  core::blockOn(session->peerConnection->setRemoteDescription({answer["sdp"], "answer"}));

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return channel && channel->state() == "open"; },
                                        std::chrono::seconds(25)));
  EXPECT_EQ(channel->label(), "fileTransfer");
  // The file transfer starts on this report.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return std::find(states.begin(), states.end(), CallState::CallStateConnected) != states.end();
  }));
  for (int i = 0; i < kFrames; ++i) {
    engine::Bytes frame(kFrame, static_cast<std::uint8_t>(i));
    core::blockOn(channel->send(std::move(frame)));
  }
  for (int i = 0; i < kFrames; ++i) {
    json m = peer.take("message");
    EXPECT_TRUE(m.value("binary", false));
    EXPECT_EQ(m.value("size", 0), kFrame);
  }
  peer.send({{"cmd", "send"}, {"binary", true}, {"size", kFrame}, {"count", kFrames}});
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return received.size() == kFrames; }));
  EXPECT_EQ(received, std::vector<int>(kFrames, kFrame));
  // Every candidate went out as a device frame.
  ASSERT_FALSE(signals_->candidates().empty());
  for (const auto& c : signals_->candidates()) EXPECT_EQ(c.body["deviceId"], device);
}

}  // namespace
