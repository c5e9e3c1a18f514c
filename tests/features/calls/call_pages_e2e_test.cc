// A one-to-one video call through the pages against a real far end on 127.0.0.1: the real
// engine plugin, the client's realtime link to the stand-in, which relays candidates, and
// an aiortc peer sending a moving test picture and a tone. The test carries only what the
// callee's client and the service would: the offer from the call message, the answer pushed
// as "live_video_user_answer", the far end's candidates pushed back.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "app/app_container.h"
#include "app/root/navigator.h"
#include "app/root/root_app.h"
#include "core/channels/platform_channel.h"
#include "core/proto/realtime.pb.h"
#include "core/session/session.h"
#include "features/calls/call_api.h"
#include "features/calls/ice_config.h"
#include "features/calls/in_call_page.h"
#include "features/calls/incoming_call_page.h"
#include "features/calls/install.h"
#include "features/calls/outgoing_call_page.h"
#include "features/chat/call_slots.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/line_peer.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_live_endings.h"
#include "tests/support/standin_peer_signal.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_send.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/video_view.h"

namespace {

using nlohmann::json;

constexpr char kSelf[] = "5001";
constexpr char kFriend[] = "5002";
constexpr int kEnoughFrames = 5;

class CallPagesE2eTest : public apptest::AppTest {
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
    signals_ = std::make_unique<standin::PeerSignalStandin>(*service_);
    send_ = std::make_unique<standin::SendStandin>(*service_);
    live_ = std::make_unique<standin::LiveEndingsStandin>(*service_);
    client_ = std::make_unique<testsupport::RealtimeClient>(service_->websocketUrl());
    ASSERT_TRUE(client_->connect());
    app::resetAppContainer();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(640, 480);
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
    core::blockOn(manager_->closeAllSessions());
    manager_->sessions.clear();
    manager_->onCallStateChange = nullptr;
    manager_->onLocalStream = nullptr;
    manager_->onAddRemoteStream = nullptr;
    manager_->onRemoveRemoteStream = nullptr;
    testsupport::drainLoop();
    client_.reset();
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }

  // Our candidates, relayed by the stand-in, reach the far end (aiortc puts its own in its
  // answer).
  void connectCandidates(testsupport::LinePeer& peer) {
    signals_->onCandidate([&peer](const standin::PeerSignalStandin::Candidate& c) {
      const json& cand = c.frame["candidate"];
      peer.send({{"cmd", "candidate"},
                 {"candidate", cand["candidate"]},
                 {"sdpMid", cand["sdpMid"]},
                 {"sdpMLineIndex", cand["sdpMLineIndex"]}});
    });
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

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::WebRtcPlugin plugin_{messenger_};
  std::unique_ptr<standin::PeerSignalStandin> signals_;
  std::unique_ptr<standin::SendStandin> send_;
  std::unique_ptr<standin::LiveEndingsStandin> live_;
  std::unique_ptr<testsupport::RealtimeClient> client_;
  calls::PeerSessionManager* manager_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  app::RootApp* root_ = nullptr;
};

TEST_F(CallPagesE2eTest, AVideoCallShowsThePeersPictureAndHangsUp) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  connectCandidates(peer);
  calls::install();
  conversations::ConversationItem chat;
  chat.chatId = kFriend;
  chat.chatType = proto::CT_P2P;
  chat::openCallPage(app::appContainer(), *root_, chat, {kFriend}, true);

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return send_->requests().size() == 1; }));
  json offer = json::parse(send_->requests()[0].content().formjson());
  peer.send({{"cmd", "accept"}, {"sdp", offer["sdp"]}, {"audio", true}, {"video", true}});
  json answer = peer.take("description");
  ASSERT_TRUE(answer.is_object());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !shown<calls::OutgoingCallPage>()->call().msgId().empty(); }));
  const std::string roomId = shown<calls::OutgoingCallPage>()->call().msgId();

  proto::LiveMessage pushed;
  pushed.set_roomid(roomId);
  pushed.set_userid(kFriend);
  pushed.set_typ(calls::kLiveAnswer);
  pushed.set_data(json{{"sdp", answer["sdp"]}, {"type", "answer"}}.dump());
  service_->pushBinary(standin::pushes::frame(calls::kLiveAnswer, pushed));

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return largeVideo() && largeVideo()->framesDrawn() >= kEnoughFrames; },
      std::chrono::seconds(40)));
  EXPECT_GT(largeVideo()->frameAspect(), 0);
  // "连接中..." goes once the connection is made and does not come back.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return root_->toasts().toastTexts().empty(); }))
      << (root_->toasts().toastTexts().empty() ? "" : root_->toasts().toastTexts().front());
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(root_->toasts().toastTexts().empty());
  const std::string png = uitest::writeSnapshot(*root_, "calls/in_call_video", 0xff000000);
  std::cout << "snapshot: " << png << "\n";

  auto* hangUp = uitest::findWidget(*root_, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "挂断";
  });
  ASSERT_NE(hangUp, nullptr);
  dynamic_cast<Gtk::Button*>(hangUp)->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return live_->requestsTo(calls::kLiveHangUpPath).size() == 1; }));
  EXPECT_EQ(live_->requestsTo(calls::kLiveHangUpPath)[0].body["roomId"], roomId);
  EXPECT_EQ(shown<calls::InCallPage>(), nullptr);
}

// The callee's side: the incoming page built from the peer's offer answers through
// v1/live/join, and the answer from the join reaches the peer as its client would.
TEST_F(CallPagesE2eTest, TheIncomingPageAnswersThePeersOfferIntoACall) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  connectCandidates(peer);
  peer.send({{"cmd", "offer"}, {"audio", true}, {"video", true}});
  json offer = peer.take("description");
  ASSERT_TRUE(offer.is_object());
  calls::IncomingCallArgs args{"room-in", proto::CT_P2P, kFriend,
                               json{{"sdp", offer["sdp"]}, {"type", "offer"}}.dump(), "", true};
  app::navigator()->push(std::make_unique<calls::IncomingCallPage>(args));
  auto* answerButton = uitest::findWidget(*root_, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "接听";
  });
  ASSERT_NE(answerButton, nullptr);
  dynamic_cast<Gtk::Button*>(answerButton)->clicked();  // before the preparation may be done

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return signals_->joins().size() == 1; }));
  const json& join = signals_->joins()[0];
  EXPECT_EQ(join["roomId"], "room-in");
  json answer = json::parse(join["rtcDescription"].get<std::string>());
  ASSERT_EQ(answer["type"], "answer");
  peer.send({{"cmd", "answer"}, {"sdp", answer["sdp"]}});

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }));
  EXPECT_EQ(shown<calls::IncomingCallPage>(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return largeVideo() && largeVideo()->framesDrawn() >= kEnoughFrames; },
      std::chrono::seconds(40)));
}

}  // namespace
