// The process's session manager end to end on 127.0.0.1: the real engine plugin, the
// client's realtime link to the stand-in, which relays the manager's candidates; the far
// end is aiortc (a video call) or headless chromium (a transfer channel to a device). The
// test carries only what the other client's app would: the offer, the answer, and the
// far end's candidates pushed back through the stand-in.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "core/channels/platform_channel.h"
#include "core/push/push_handlers.h"
#include "core/session/session.h"
#include "features/calls/ice_config.h"
#include "features/calls/peer_session_manager.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/line_peer.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_peer_signal.h"

namespace {

using calls::CallState;
using calls::PeerSessionManager;
using calls::SessionPtr;
using nlohmann::json;

constexpr char kSelf[] = "5001";
constexpr char kFriend[] = "5002";
constexpr int kFrame = 20480;
constexpr int kFrames = 4;

class PeerSessionE2eTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    core::Settings s = core::settings();
    s.mediaCaptureSource = "test";
    s.audioOutput = "none";
    s.iceLocalAddresses = "127.0.0.1";
    s.stunHost1 = s.stunHost2 = s.stunHost3 = s.turnHost = "127.0.0.1";
    core::setSettings(s);
    core::setPlatformMessenger(messenger_);
    core::deviceIdValue() = "own-device";
    core::blockOn(core::rtc::configureEngine());
    core::sessionToken = "e2e-token";
    core::currentUser.set_userid(kSelf);
    manager_ = &calls::ensurePeerSessionManager();
    manager_->mediaIceConfig = calls::mediaIceConfig(s);
    manager_->dataIceConfig = calls::dataIceConfig(s);
    signals_ = std::make_unique<standin::PeerSignalStandin>(*service_);
    client_ = std::make_unique<testsupport::RealtimeClient>(service_->websocketUrl());
    ASSERT_TRUE(client_->connect());
  }
  void TearDown() override {
    core::blockOn(manager_->closeAllSessions());
    for (auto& [id, s] : std::map(manager_->sessions)) core::blockOn(manager_->closeSession(s));
    manager_->onCallStateChange = nullptr;
    manager_->onDataCallStateChange = nullptr;
    manager_->onAddRemoteStream = nullptr;
    manager_->onDataChannel = nullptr;
    manager_->onDataChannelMessage = nullptr;
    testsupport::drainLoop();
    client_.reset();
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }

  // The far end's candidate, as the other client would relay it: a plain signal for a
  // call, a file-transfer frame for a device session.
  void pushFarCandidate(const json& e, const std::string& sessionId, const std::string& did) {
    json frame{{"to", kSelf},
               {"did", did.empty() ? json(nullptr) : json(did)},
               {"from", kFriend},
               {"candidate",
                {{"sdpMLineIndex", e.value("sdpMLineIndex", 0)},
                 {"sdpMid", e.value("sdpMid", "0")},
                 {"candidate", e.value("candidate", "")}}},
               {"session_id", sessionId}};
    service_->pushBinary(did.empty() ? standin::signalFrame("candidate", frame.dump())
                                     : standin::fileCandidateFrame(frame.dump(), kFriend, did));
  }
  // Our candidates, relayed by the stand-in, reach the far end.
  void relayTo(testsupport::LinePeer& peer) {
    signals_->onCandidate([&peer](const standin::PeerSignalStandin::Candidate& c) {
      const json& cand = c.frame["candidate"];
      peer.send({{"cmd", "candidate"},
                 {"candidate", cand["candidate"]},
                 {"sdpMid", cand["sdpMid"]},
                 {"sdpMLineIndex", cand["sdpMLineIndex"]}});
    });
  }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::WebRtcPlugin plugin_{messenger_};
  std::unique_ptr<standin::PeerSignalStandin> signals_;
  std::unique_ptr<testsupport::RealtimeClient> client_;
  PeerSessionManager* manager_ = nullptr;
};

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
  peer.send({{"cmd", "accept"}, {"sdp", offer["description"]["sdp"]}, {"audio", true}, {"video", true}});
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
  peer.setListener([&](const json& e) {
    if (e.value("event", "") != "candidate") return false;
    pushFarCandidate(e, sessionId, device);
    return true;
  });
  peer.send({{"cmd", "accept"}, {"sdp", offer["description"]["sdp"]}, {"audio", false}, {"video", false}});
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
