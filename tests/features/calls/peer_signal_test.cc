// Incoming signals and outgoing candidates of the session manager, against the fake engine
// and the stand-in's v1/file/candidate and v1/live/join.
#include <gtest/gtest.h>

#include "features/calls/peer_signal.h"
#include "tests/core/async/log_capture.h"
#include "tests/features/calls/peer_session_test_env.h"

namespace callstest {
namespace {

using nlohmann::json;

TEST_F(PeerSessionTest, EarlyCandidatesMakeAPendingSessionThatOnlyItsSenderFills) {
  testsupport::LogCapture log;
  candidate("caller", "caller-me", "c1");
  candidate("caller", "caller-me", "c2");
  candidate("intruder", "caller-me", "evil");  // not the session's peer: dropped
  ASSERT_TRUE(manager_->sessions.count("caller-me"));
  auto pending = manager_->sessions["caller-me"];
  EXPECT_EQ(pending->peerId, "caller");
  EXPECT_EQ(pending->peerConnection, nullptr);
  ASSERT_EQ(pending->remoteCandidates.size(), 2u);
  EXPECT_EQ(pending->remoteCandidates[1].candidate, "c2");
  EXPECT_TRUE(log.contains("远程候选人: {\"candidate\":\"c1\",\"sdpMLineIndex\":0,\"sdpMid\":\"0\"}"));

  // The callee builds the session from it, sets the offer; the queue goes in after that.
  auto session = run(manager_->createSession(pending, "audio", "caller", "caller-me"));
  EXPECT_EQ(session, pending);
  candidate("caller", "caller-me", "c3");  // the connection has no remote description yet
  EXPECT_TRUE(addedCandidates().empty());
  emitState("pc1", "signalingState", "have-remote-offer");
  EXPECT_EQ(addedCandidates(), (std::vector<std::string>{"c1", "c2", "c3"}));
  EXPECT_TRUE(pending->remoteCandidates.empty());
  // From now on each goes in at once.
  candidate("caller", "caller-me", "c4");
  EXPECT_EQ(addedCandidates().back(), "c4");
}

TEST_F(PeerSessionTest, APendingSessionOfAnotherPeerLosesWhatItQueued) {
  candidate("intruder", "caller-me", "planted");
  auto session = run(manager_->createSession(manager_->sessions["caller-me"], "audio", "caller",
                                             "caller-me"));
  EXPECT_EQ(session->peerId, "caller");
  EXPECT_TRUE(session->remoteCandidates.empty());
  emitState("pc1", "signalingState", "have-remote-offer");
  EXPECT_TRUE(addedCandidates().empty());
  candidate("intruder", "caller-me", "again");
  EXPECT_TRUE(addedCandidates().empty());
}

TEST_F(PeerSessionTest, ACandidateThatOvertakesTheAnswerIsAddedAfterIt) {
  invite("callee", "video");
  emitState("pc1", "signalingState", "have-local-offer");
  candidate("callee", "me-callee", "early");
  EXPECT_TRUE(addedCandidates().empty());
  json answer{{"description", {{"sdp", "v=0 answer"}, {"type", "answer"}}},
              {"session_id", "me-callee"}};
  reports.clear();
  signal("answer", answer.dump());
  // Reported connected at once, without waiting for ICE.
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, CallState>>{
                         {"me-callee", CallState::CallStateConnected}}));
  EXPECT_EQ(engine_->args["setRemoteDescription"]["description"],
            Value(ValueMap{{"sdp", "v=0 answer"}, {"type", "answer"}}));
  emitState("pc1", "signalingState", "stable");
  auto& h = engine_->calls;
  const auto remote = std::find(h.begin(), h.end(), "setRemoteDescription");
  const auto added = std::find(h.begin(), h.end(), "addCandidate");
  ASSERT_NE(added, h.end());
  EXPECT_LT(remote, added);
  EXPECT_EQ(addedCandidates(), std::vector<std::string>{"early"});
}

TEST_F(PeerSessionTest, ByeLeaveAndTheOtherSignals) {
  // Sessions keyed on both sides of "-", a data session without "-", one whose whole key is
  // the user's id, and a UUID.
  invite("b", "video");                    // me-b, pc1
  storePending("c", "b-c");
  storePending("b", "xb");
  storePending("b", "b");
  const std::string uuid = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
  storePending("b", uuid);
  const auto before = manager_->sessions;

  struct Case {
    const char* typ;
    const char* info;
  };
  // Nothing changes and nothing is reported: no effect, or info of the wrong form.
  const Case quiet[] = {
      {"offer", "{\"session_id\":\"me-b\"}"}, {"new", "{}"}, {"peers", "[]"},
      {"keepalive", "{}"},  {"bye", "{\"session_id\":\"nobody\"}"},
      {"answer", "{\"session_id\":\"nobody\",\"description\":{\"sdp\":\"x\",\"type\":\"answer\"}}"},
      {"peers", "{}"},      {"leave", "{\"id\":\"b\"}"}, {"bye", "not json"},
      {"candidate", "{\"from\":\"b\",\"session_id\":\"me-b\"}"}, {"answer", "[1]"},
      // An m-line index that is no int (converting 1e10 was undefined), a mid of another kind.
      {"candidate", "{\"from\":\"b\",\"session_id\":\"new\",\"candidate\":{\"candidate\":\"c\","
                    "\"sdpMid\":\"0\",\"sdpMLineIndex\":1e10}}"},
      {"candidate", "{\"from\":\"b\",\"session_id\":\"new\",\"candidate\":{\"candidate\":\"c\","
                    "\"sdpMid\":\"0\",\"sdpMLineIndex\":-1}}"},
      {"candidate", "{\"from\":\"b\",\"session_id\":\"new\",\"candidate\":{\"candidate\":\"c\","
                    "\"sdpMid\":7,\"sdpMLineIndex\":0}}"},
      {"answer", "{\"session_id\":\"me-b\",\"description\":{\"sdp\":5,\"type\":\"answer\"}}"},
  };
  testsupport::LogCapture log;
  reports.clear();
  for (const Case& c : quiet) {
    proto::CommonMessage m;
    m.set_typ(c.typ);
    m.set_info(c.info);
    manager_->receiveSignal(m);  // as the dispatcher hands it over
    testsupport::drainLoop();
    EXPECT_EQ(manager_->sessions, before) << c.typ << " " << c.info;
    EXPECT_TRUE(reports.empty()) << c.typ << " " << c.info;
  }
  EXPECT_TRUE(log.contains("keepalive response!"));
  EXPECT_TRUE(engine_->argsOf("setRemoteDescription").empty());

  // "bye" reports before the close.
  std::vector<std::string> order;
  manager_->onCallStateChange = [&](SessionPtr s, CallState state) {
    order.push_back(s->sessionId + ":" + calls::callStateText(state) + ":" +
                    std::to_string(engine_->count("close")));
  };
  signal("bye", "{\"session_id\":\"me-b\"}");
  EXPECT_EQ(order, std::vector<std::string>{"me-b:CallState.CallStateBye:0"});
  EXPECT_EQ(closedConnections(), std::vector<std::string>{"pc1"});
  EXPECT_FALSE(manager_->sessions.count("me-b"));

  // "leave" of b: either side of "-", or the whole key.
  order.clear();
  signal("leave", "\"b\"");
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"b-c:CallState.CallStateBye:1",
                                             "b:CallState.CallStateBye:1"}));
  EXPECT_EQ(manager_->sessions.size(), 2u);
  EXPECT_TRUE(manager_->sessions.count("xb"));
  EXPECT_TRUE(manager_->sessions.count(uuid));
  signal("leave", "\"2fa1\"");  // the second part of the UUID
  EXPECT_FALSE(manager_->sessions.count(uuid));
}

TEST_F(PeerSessionTest, LocalCandidatesGoOutOneRequestEach) {
  invite("friend", "video");                     // pc1: a call, no device
  invite("friend", "data", "dev9", "transfer");  // pc2: to a device
  testsupport::LogCapture log;
  emit({{"event", "iceCandidate"},
        {"peerConnectionId", "pc1"},
        {"candidate", ValueMap{{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"},
                               {"sdpMid", "0"},
                               {"sdpMLineIndex", 0}}}});
  emit({{"event", "iceCandidate"},
        {"peerConnectionId", "pc2"},
        {"candidate", ValueMap{{"candidate", "candidate:2"}, {"sdpMid", "1"}, {"sdpMLineIndex", 1}}}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return signals_->candidates().size() == 2; }));
  // Two requests at once: they may arrive in either order.
  auto sent = signals_->candidates();
  if (sent[0].frame["session_id"] != "me-friend") std::swap(sent[0], sent[1]);
  const auto& call = sent[0];
  EXPECT_EQ(call.ownDeviceId, kOwnDevice);
  EXPECT_EQ(call.body["deviceId"], "");
  EXPECT_EQ(call.body["userId"], "friend");
  EXPECT_EQ(call.body["data"],
            "{\"to\":\"friend\",\"did\":null,\"from\":\"me\",\"candidate\":{\"sdpMLineIndex\":0,"
            "\"sdpMid\":\"0\",\"candidate\":\"candidate:1 1 udp 1 127.0.0.1 5000 typ host\"},"
            "\"session_id\":\"me-friend\"}");
  const auto& device = sent[1];
  EXPECT_EQ(device.body["deviceId"], "dev9");
  EXPECT_EQ(device.frame["did"], "dev9");
  EXPECT_EQ(device.frame["session_id"], "transfer");
  EXPECT_TRUE(log.contains("WEBRTC onIceCandidate, from: me, sdpMLineIndex: 0,  sdpMid: 0, "
                           "candidate: candidate:1 1 udp 1 127.0.0.1 5000 typ host"));
}

TEST_F(PeerSessionTest, RequestsNeverFailTowardsTheirCallers) {
  EXPECT_EQ(run(calls::liveJoinApi("room1", "{\"sdp\":\"x\",\"type\":\"answer\"}")),
            standin::jsonEnvelope(json::object()));
  ASSERT_EQ(signals_->joins().size(), 1u);
  EXPECT_EQ(service_->requestsTo("v1/live/join")[0].body,
            "{\"roomId\":\"room1\",\"selfId\":\"\",\"rtcDescription\":\"{\\\"sdp\\\":\\\"x\\\","
            "\\\"type\\\":\\\"answer\\\"}\"}");
  EXPECT_EQ(signals_->joinDeviceIds()[0], kOwnDevice);
  service_->on("POST", "v1/live/join", [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", "down"};
  });
  EXPECT_EQ(run(calls::liveJoinApi("room1", "null")), "");
  service_.reset();  // nobody listens
  EXPECT_EQ(run(calls::fileCandidateApi("", "{}", "friend")), "");
}

}  // namespace
}  // namespace callstest
