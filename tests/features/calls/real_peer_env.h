// The client's side of a call with a real far end on 127.0.0.1: the real engine plugin on
// loopback, a signed-in session, the process's session manager and the client's realtime
// link to the stand-in, which relays our candidates. The test carries only what the other
// client and the service would: offers and answers, and the far end's candidates.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/root/navigator.h"
#include "app/root/root_app.h"
#include "core/channels/platform_channel.h"
#include "core/proto/realtime.pb.h"
#include "core/session/session.h"
#include "features/calls/call_api.h"
#include "features/calls/ice_config.h"
#include "features/calls/in_call_page.h"
#include "features/calls/install.h"
#include "features/calls/outgoing_call_page.h"
#include "features/calls/peer_session_manager.h"
#include "features/chat/call_slots.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/plugins/rtc_app.h"
#include "tests/support/line_peer.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_live_endings.h"
#include "tests/support/standin_peer_signal.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_send.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/video_view.h"

namespace peerstest {

using nlohmann::json;

inline constexpr char kSelf[] = "5001";
inline constexpr char kFriend[] = "5002";
inline constexpr char kTurnUser[] = "relayacc4";

// The port of the turn_server fixture whose state folder is `stateDir`; 0 when it is not up.
inline int turnPort(const std::string& stateDir) {
  std::ifstream in(stateDir + "/port");
  int port = 0;
  in >> port;
  return port;
}

// The calls' configuration from the settings' TURN account, on the fixture's port (the
// settings name the host only; the service's server listens on 3478), and relay-only ICE.
inline engine::Value relayOnly(const core::Settings& s, int port) {
  engine::Value config = calls::mediaIceConfig(s);
  engine::ValueMap map = config.asMap();
  engine::ValueList servers = map["iceServers"].asList();
  for (auto& server : servers) {
    engine::ValueMap entry = server.asMap();
    std::string url = entry["url"].asString();
    if (url.rfind("turn:", 0) != 0) continue;
    const auto at = url.find(":3478");
    EXPECT_NE(at, std::string::npos) << url;
    if (at == std::string::npos) continue;
    url.replace(at, 5, ":" + std::to_string(port));
    entry["url"] = url;
    server = entry;
  }
  map["iceServers"] = servers;
  map["iceTransportPolicy"] = "relay";
  return map;
}

class RealPeerTest : public apptest::AppTest {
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
    manager_->onLocalStream = nullptr;
    manager_->onAddRemoteStream = nullptr;
    manager_->onRemoveRemoteStream = nullptr;
    manager_->onDataChannel = nullptr;
    manager_->onDataChannelMessage = nullptr;
    testsupport::drainLoop();
    client_.reset();
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }

  // Calls relayed only, through the turn_server fixture on `port` with this account.
  void relayOnlyThrough(int port, const std::string& credential) {
    core::Settings s = core::settings();
    s.turnHost = "127.0.0.1";
    s.turnUsername = kTurnUser;
    s.turnCredential = credential;
    core::setSettings(s);
    manager_->mediaIceConfig = relayOnly(s, port);
  }

  // Our candidates, relayed by the stand-in, reach the far end. Held: they wait for
  // releaseCandidates(), for a peer that has no connection before it takes the offer.
  void relayTo(testsupport::LinePeer& peer, bool held = false) {
    held_ = held;
    signals_->onCandidate([this, &peer](const standin::PeerSignalStandin::Candidate& c) {
      const json& cand = c.frame["candidate"];
      json line{{"cmd", "candidate"},
                {"candidate", cand["candidate"]},
                {"sdpMid", cand["sdpMid"]},
                {"sdpMLineIndex", cand["sdpMLineIndex"]}};
      if (held_) {
        heldLines_.push_back(std::move(line));
      } else {
        peer.send(line);
      }
    });
  }
  void releaseCandidates(testsupport::LinePeer& peer) {
    held_ = false;
    for (const json& line : heldLines_) peer.send(line);
    heldLines_.clear();
  }
  // The far end's trickled candidates reach us as the other client would relay them: a
  // plain "candidate" signal for a call, a file-transfer frame for a device session.
  void pushFarCandidates(testsupport::LinePeer& peer, const std::string& sessionId,
                         const std::string& did = "") {
    peer.setListener([this, sessionId, did](const json& e) {
      if (e.value("event", "") != "candidate") return false;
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
      return true;
    });
  }

  // The peer's report, asked for until `done` accepts one (30 s at most); the last one.
  json reportUntil(testsupport::LinePeer& peer, const std::function<bool(const json&)>& done) {
    json report;
    testsupport::runLoopUntil([&] {
      peer.send({{"cmd", "report"}});
      report = peer.take("report");
      return done(report);
    });
    return report;
  }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::WebRtcPlugin plugin_{messenger_};
  std::unique_ptr<standin::PeerSignalStandin> signals_;
  std::unique_ptr<testsupport::RealtimeClient> client_;
  calls::PeerSessionManager* manager_ = nullptr;

 private:
  bool held_ = false;
  std::vector<json> heldLines_;
};

// The same with the call pages in a shown root view (navigator, overlays, toasts).
class CallPagesPeerTest : public RealPeerTest {
 protected:
  void SetUp() override {
    RealPeerTest::SetUp();
    if (HasFatalFailure()) return;
    send_ = std::make_unique<standin::SendStandin>(*service_);
    live_ = std::make_unique<standin::LiveEndingsStandin>(*service_);
    app::resetAppContainer();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(windowWidth_, windowHeight_);
    root_ = Gtk::manage(new app::RootApp(app::appContainer(), [](core::Container&) {
      return std::unique_ptr<Gtk::Widget>(new Gtk::Label("home"));
    }));
    window_->add(*root_);
    window_->show_all();
    testsupport::runLoopUntil([&] { return root_->get_mapped(); });
  }
  void TearDown() override {
    window_.reset();
    testsupport::drainLoop();
    RealPeerTest::TearDown();
  }

  // A video call from the outgoing page that `peer` answers, as far as the answer pushed
  // to us; the room id. `accept` is the peer's command for the offer, less the offer.
  // `answerSdp` may rewrite the answer on its way, as a broken network would.
  std::string callThroughPages(
      testsupport::LinePeer& peer, json accept,
      std::chrono::milliseconds answerWithin = std::chrono::seconds(20),
      const std::function<std::string(const std::string&)>& answerSdp = {}) {
    calls::install();
    conversations::ConversationItem chat;
    chat.chatId = kFriend;
    chat.chatType = proto::CT_P2P;
    const std::size_t sentBefore = send_->requests().size();
    chat::openCallPage(app::appContainer(), *root_, chat, {kFriend}, true);
    if (!testsupport::runLoopUntil([&] { return send_->requests().size() == sentBefore + 1; })) {
      ADD_FAILURE() << "no call message";
      return "";
    }
    json offer = json::parse(send_->requests().back().content().formjson());
    accept["cmd"] = "accept";
    accept["sdp"] = offer["sdp"];
    peer.send(accept);
    releaseCandidates(peer);
    json answer = peer.take("description", {}, answerWithin);
    if (!answer.is_object()) return "";
    std::string roomId;
    if (!testsupport::runLoopUntil([&] {
          auto* page = shown<calls::OutgoingCallPage>();
          if (page) roomId = page->call().msgId();
          return !roomId.empty();
        })) {
      ADD_FAILURE() << "the call message was not sent";
      return "";
    }
    service_->pushBinary(standin::pushes::liveFrame(
        calls::kLiveAnswer, roomId, kFriend, proto::CT_P2P,
        json{{"sdp", answerSdp ? answerSdp(answer["sdp"]) : answer["sdp"].get<std::string>()},
             {"type", "answer"}}
            .dump(),
        kFriend));
    return roomId;
  }
  // The in-call page has drawn `frames` of the peer's picture in its large video.
  bool drawsPeerVideo(std::uint64_t frames) {
    if (!testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; })) {
      return false;
    }
    return testsupport::runLoopUntil(
        [&] { return largeVideo() && largeVideo()->framesDrawn() >= frames; },
        std::chrono::seconds(40));
  }

  template <class Page>
  Page* shown() {
    return dynamic_cast<Page*>(
        uitest::findWidget(*root_, [](Gtk::Widget& w) { return dynamic_cast<Page*>(&w); }));
  }
  ui::VideoView* largeVideo() {
    auto* page = shown<calls::InCallPage>();
    if (!page) return nullptr;
    return dynamic_cast<ui::VideoView*>(uitest::findWidget(
        *page, [](Gtk::Widget& w) { return dynamic_cast<ui::VideoView*>(&w) != nullptr; }));
  }
  // The shown button whose tooltip (its accessible name) is `tip`.
  Gtk::Button* button(const std::string& tip) {
    return dynamic_cast<Gtk::Button*>(uitest::findWidget(*window_, [&](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == tip && w.is_visible();
    }));
  }
  // "挂断" posts v1/live/hang_up for the room and the page goes.
  void hangUpPosts(const std::string& roomId) {
    Gtk::Button* hangUp = button("挂断");
    ASSERT_NE(hangUp, nullptr);
    const std::size_t before = live_->requestsTo(calls::kLiveHangUpPath).size();
    hangUp->clicked();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return live_->requestsTo(calls::kLiveHangUpPath).size() == before + 1; }));
    EXPECT_EQ(live_->requestsTo(calls::kLiveHangUpPath).back().body["roomId"], roomId);
    EXPECT_EQ(shown<calls::InCallPage>(), nullptr);
  }

  int windowWidth_ = 640;
  int windowHeight_ = 480;
  std::unique_ptr<standin::SendStandin> send_;
  std::unique_ptr<standin::LiveEndingsStandin> live_;
  std::unique_ptr<Gtk::Window> window_;
  app::RootApp* root_ = nullptr;
};

}  // namespace peerstest
