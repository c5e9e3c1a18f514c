// The session manager against a fake engine on the "webrtc" channel and the stand-in
// service for its requests: every engine call is recorded and answered with made-up ids,
// and the test emits the engine's events by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/channels/platform_channel.h"
#include "core/proto/realtime.pb.h"
#include "core/rtc/rtc.h"
#include "features/calls/peer_session_manager.h"
#include "tests/app/app_test_env.h"
#include "tests/support/fake_channel.h"
#include "tests/support/standin_peer_signal.h"

namespace callstest {

using calls::CallState;
using calls::PeerSessionManager;
using calls::SessionPtr;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

inline constexpr char kSelf[] = "me";
inline constexpr char kOwnDevice[] = "own-device";
// What the fake engine offers: a high H.264 profile twice, which the offer must not keep.
inline constexpr char kEngineSdp[] =
    "v=0\r\na=fmtp:102 profile-level-id=640c1f;packetization-mode=1\r\n"
    "a=fmtp:104 profile-level-id=640c1f\r\n";

class PeerSessionTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    core::setPlatformMessenger(messenger_);
    core::deviceIdValue() = kOwnDevice;
    engine_ = std::make_unique<testsupport::FakeChannel>(messenger_, core::rtc::kWebRtcChannel);
    answerAsEngine();
    signals_ = std::make_unique<standin::PeerSignalStandin>(*service_);
    signals_->setRelay(false);
    manager_ = std::make_unique<PeerSessionManager>(kSelf);
    // Only the id and state are stored, in order of arrival. A test may install its own callback
    // instead, after which reports no longer grows.
    manager_->onCallStateChange = [this](SessionPtr s, CallState state) {
      reports.emplace_back(s->sessionId, state);
    };
    manager_->onDataCallStateChange = [this](SessionPtr s, CallState state) {
      dataReports.emplace_back(s->sessionId, state);
    };
  }
  void TearDown() override {
    // Queued work runs while the manager still exists; the engine outlives it because destroying
    // the manager can queue more calls for it to answer.
    testsupport::drainLoop();
    manager_.reset();
    testsupport::drainLoop();  // the connections' last close calls
    engine_.reset();
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }

  void answerAsEngine() {
    // Ids follow creation order, so the first connection is pc1 and the second pc2. Tests name
    // them literally, and an extra connection would shift the later ones.
    engine_->respond["createPeerConnection"] = [this](const Value&) {
      return Value(ValueMap{{"peerConnectionId", "pc" + std::to_string(++pcs_)}});
    };
    engine_->respond["getUserMedia"] = [this](const Value& args) {
      const std::string n = std::to_string(++streams_);
      ValueList tracks{ValueMap{{"id", "a" + n}, {"kind", "audio"}, {"label", "mic"}}};
      // Any bool here, even true, yields audio alone; a constraint map adds the camera. The first
      // such call returns stream local1 with tracks a1 and v1.
      if (!args["constraints"]["video"].isBool()) {
        tracks.push_back(ValueMap{{"id", "v" + n}, {"kind", "video"}, {"label", "camera"}});
      }
      return Value(ValueMap{{"streamId", "local" + n}, {"tracks", tracks}});
    };
    engine_->respond["addTrack"] = [](const Value& args) {
      return Value(ValueMap{{"senderId", "sender-" + args["trackId"].asString()}});
    };
    engine_->respond["createOffer"] = [](const Value&) {
      return Value(ValueMap{{"sdp", kEngineSdp}, {"type", "offer"}});
    };
    engine_->respond["createAnswer"] = [](const Value&) {
      return Value(ValueMap{{"sdp", kEngineSdp}, {"type", "answer"}});
    };
    engine_->respond["createDataChannel"] = [](const Value& args) {
      // The id derives from the connection alone, as in dc-pc2, so two channels on one connection
      // would share it.
      return Value(ValueMap{{"dataChannelId", "dc-" + args["peerConnectionId"].asString()},
                            {"label", args["label"]},
                            {"id", 0},
                            {"readyState", "connecting"}});
    };
  }

  // An event of the engine about connection `pc` (or channel `dc`).
  void emit(ValueMap event) {
    engine_->emit("onEvent", Value(std::move(event)));
    testsupport::drainLoop();
  }
  void emitState(const std::string& pc, const std::string& kind, const std::string& state) {
    emit({{"event", kind}, {"peerConnectionId", pc}, {"state", state}});
  }

  template <class T>
  T run(core::Task<T> task) {
    // Does not drain the loop afterwards; work the task leaves queued is still pending when this
    // returns.
    return core::blockOn(std::move(task));
  }

  nlohmann::ordered_json invite(const std::string& peer, const std::string& media,
                                const std::string& device = "", const std::string& id = "") {
    // With an empty id the tests find the session under both user ids, such as me-callee; a given
    // id such as transfer is kept.
    auto offer = run(manager_->invitePeer(peer, media, device, id));
    testsupport::drainLoop();
    return offer;
  }

  // A signal as the dispatcher hands it over.
  void signal(const std::string& typ, const std::string& info) {
    // The info must be JSON text, so a bare string needs its own quotes, as in "\"b\"" for leave.
    proto::CommonMessage m;
    m.set_typ(typ);
    m.set_info(info);
    run(manager_->onSignalMessage(m));
    testsupport::drainLoop();
  }
  void candidate(const std::string& from, const std::string& sessionId, const std::string& text) {
    // This json type sorts its keys, so the inner object prints as candidate, sdpMLineIndex,
    // sdpMid, the order the log assertion expects.
    nlohmann::json info{{"from", from},
                        {"to", kSelf},
                        {"did", nullptr},
                        {"candidate", {{"candidate", text}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}}},
                        {"session_id", sessionId}};
    signal("candidate", info.dump());
  }

  // A session stored without a connection, as a client or an early candidate leaves it.
  void storePending(const std::string& peerId, const std::string& sessionId) {
    auto s = std::make_shared<calls::PeerSession>();
    s->peerId = peerId;
    s->sessionId = sessionId;
    // Writes straight into the manager's map, replacing an entry with the same id. No engine call
    // is made, so no pc number is used up.
    manager_->sessions[sessionId] = s;
  }

  // The candidate texts the fake engine was given, in order.
  std::vector<std::string> addedCandidates() const {
    std::vector<std::string> out;
    for (const Value& a : engine_->argsOf("addCandidate")) {
      out.push_back(a["candidate"]["candidate"].asString());
    }
    return out;
  }
  std::vector<std::string> closedConnections() const {
    std::vector<std::string> out;
    for (const Value& a : engine_->argsOf("close")) out.push_back(a["peerConnectionId"].asString());
    return out;
  }

  // Declared first, so it is destroyed after the members below that use it.
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  std::unique_ptr<testsupport::FakeChannel> engine_;
  std::unique_ptr<standin::PeerSignalStandin> signals_;
  std::unique_ptr<PeerSessionManager> manager_;
  std::vector<std::pair<std::string, CallState>> reports, dataReports;
  // Each test gets a new fixture, so numbering restarts at 1.
  int pcs_ = 0, streams_ = 0;
};

}  // namespace callstest
