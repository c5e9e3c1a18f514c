// One-to-one calls through the pages against a real far end on 127.0.0.1: the real engine
// plugin, the client's realtime link to the stand-in (which relays candidates), a root view
// in a shown window and the process's session manager; for tests with an aiortc peer.
#pragma once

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

namespace callstest {

using nlohmann::json;

inline constexpr char kSelf[] = "5001";
inline constexpr char kFriend[] = "5002";
// Tests wait for framesDrawn() to reach this, so a single frame does not count as a running
// picture: 4 keeps waiting, 5 passes.
inline constexpr int kEnoughFrames = 5;

class CallPagesE2eTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // GStreamer is initialised once per process, while SetUp runs for each test.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    core::Settings s = core::settings();
    // Capture comes from a test source, sound goes nowhere, and ICE and its servers are held to
    // loopback. These settings must be stored before configureEngine() runs below.
    s.mediaCaptureSource = "test";
    s.audioOutput = "none";
    s.iceLocalAddresses = "127.0.0.1";
    s.stunHost1 = s.stunHost2 = s.stunHost3 = s.turnHost = "127.0.0.1";
    core::setSettings(s);
    core::setPlatformMessenger(messenger_);
    core::deviceIdValue() = "own-device";
    // Waits for the engine to be configured before any call can start. The request needs the
    // messenger set above, which plugin_ is already attached to.
    core::blockOn(core::rtc::configureEngine());
    core::sessionToken = "e2e-token";
    core::currentUser.set_userid(kSelf);
    manager_ = &calls::ensurePeerSessionManager();
    // The manager outlives each test, so its ICE configuration is written afresh from this test's
    // settings.
    manager_->mediaIceConfig = calls::mediaIceConfig(s);
    signals_ = std::make_unique<standin::PeerSignalStandin>(*service_);
    send_ = std::make_unique<standin::SendStandin>(*service_);
    live_ = std::make_unique<standin::LiveEndingsStandin>(*service_);
    client_ = std::make_unique<testsupport::RealtimeClient>(service_->websocketUrl());
    // A failure here leaves SetUp early and skips the test body, but TearDown still runs. It uses
    // manager_, which is why that is assigned before this point.
    ASSERT_TRUE(client_->connect());
    // Must come before appContainer() is passed to the root view, or the view would be built on
    // the previous test's container.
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
    // The pages go first, while the manager and the link they may use are still there. Only then
    // are the sessions closed.
    window_.reset();
    testsupport::drainLoop();
    core::blockOn(manager_->closeAllSessions());
    manager_->sessions.clear();
    // The manager lives on after this test, so callbacks that could point at destroyed pages are
    // dropped.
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
    // The callback holds the peer by reference, so the peer must live for as long as candidates
    // can still arrive.
    signals_->onCandidate([&peer](const standin::PeerSignalStandin::Candidate& c) {
      // The frame's "candidate" is an object with a "candidate" string of its own inside. Its
      // three fields are lifted to the top level of the peer's command, and all three must be
      // present, as a const json adds no missing key.
      const json& cand = c.frame["candidate"];
      peer.send({{"cmd", "candidate"},
                 {"candidate", cand["candidate"]},
                 {"sdpMid", cand["sdpMid"]},
                 {"sdpMLineIndex", cand["sdpMLineIndex"]}});
    });
  }

  template <class Page>
  Page* shown() {
    // Gives null when no such page is in the tree, so tests use it both to wait for a page and to
    // check that one has gone.
    return dynamic_cast<Page*>(
        uitest::findWidget(*root_, [](Gtk::Widget& w) { return dynamic_cast<Page*>(&w); }));
  }
  // Null until the in-call page exists and holds a video view, so a wait has to test the pointer
  // before reading its frame count.
  ui::VideoView* largeVideo() {
    auto* page = shown<calls::InCallPage>();
    if (!page) return nullptr;
    return dynamic_cast<ui::VideoView*>(uitest::findWidget(
        *page, [](Gtk::Widget& w) { return dynamic_cast<ui::VideoView*>(&w) != nullptr; }));
  }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  // Built from messenger_, so it must stay declared after it: members are initialised in
  // declaration order and destroyed in reverse.
  plugins::WebRtcPlugin plugin_{messenger_};
  std::unique_ptr<standin::PeerSignalStandin> signals_;
  std::unique_ptr<standin::SendStandin> send_;
  std::unique_ptr<standin::LiveEndingsStandin> live_;
  std::unique_ptr<testsupport::RealtimeClient> client_;
  calls::PeerSessionManager* manager_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  // Owned by window_ through Gtk::manage, and dangling once TearDown resets the window.
  app::RootApp* root_ = nullptr;
};

}  // namespace callstest
