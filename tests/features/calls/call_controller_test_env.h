// The call controller's tests: a window whose content is the toast overlay over the host
// of overlay entries, fake audio and WebRTC engines, the process's session manager with
// sessions put in by hand, and test pages in the controller's factories that record each
// opening's arguments.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/home/home_keys.h"
#include "app/toast/toast.h"
#include "app/toast/toast_overlay.h"
#include "core/async/manual_clock.h"
#include "core/channels/audio_player.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/calls/call_banner.h"
#include "features/calls/call_controller.h"
#include "features/calls/install.h"
#include "features/calls/peer_session_manager.h"
#include "features/chat/chat_info.h"
#include "tests/app/app_test_env.h"
#include "tests/support/fake_channel.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace callstest {

inline constexpr char kSelf[] = "me";

// The pages, host hook and session map under test are process-wide, so SetUp fills them and
// TearDown puts them back. A test drives controller(), then reads the recorded arguments or the
// toast overlay.
class ControllerTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "needs a display";
    AppTest::SetUp();
    uitest::initGtkmm();
    // Code under test finds its channels through this process-wide pointer, so it has to name the
    // same messenger the two fakes are built on.
    core::setPlatformMessenger(messenger_);
    core::deviceIdValue() = "own-device";
    audio_ = std::make_unique<testsupport::FakeChannel>(messenger_, core::kAudioPlayerChannel);
    webrtc_ = std::make_unique<testsupport::FakeChannel>(messenger_, core::rtc::kWebRtcChannel);
    core::currentUser.set_userid(kSelf);
    core::sessionToken = "t";
    calls::ensurePeerSessionManager().sessions.clear();
    container_ = std::make_unique<core::Container>();
    // The container is recorded by raw pointer and lives for one test, so TearDown records null in
    // its place.
    app::recordHomeFrameRef(container_.get());

    window_ = std::make_unique<uitest::TestWindow>(1000, 700);
    toasts_ = Gtk::make_managed<app::ToastOverlay>();
    host_ = Gtk::make_managed<Gtk::Overlay>();
    host_->add(*Gtk::make_managed<Gtk::Label>("home"));
    toasts_->add(*host_);
    // The nesting is window, toast overlay, host, label. Each managed widget belongs to its
    // parent, so toasts_ and host_ stay valid only as long as window_.
    window_->setContent(*toasts_);
    // The hook captures this and outlives the fixture object unless TearDown replaces it, as do
    // the page factories below.
    calls::setOverlayHost([this] { return host_; });

    calls::installCallController();
    auto& pages = calls::callPageFactories();
    // Only the room factory hands back a widget. The incoming and picker ones return nothing, so
    // for those the recorded arguments are the one trace of an opening.
    pages.roomPage = [this](core::Container&, const calls::RoomPageArgs& args) {
      rooms.push_back(args);
      return Gtk::make_managed<Gtk::Label>("room " + args.roomId);
    };
    pages.incomingCallPage = [this](core::Container&, const calls::IncomingCallArgs& args) {
      incoming.push_back(args);
    };
    pages.memberPickerDialog = [this](core::Container&, const calls::MemberPickerArgs& args) {
      pickers.push_back(args);
    };
    service_->onJson("POST", "v1/live/busy", nullptr);
  }

  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp skipped, and without a display nothing below was
    // set up.
    if (!testsupport::haveDisplay()) return;
    // Work still queued gets to run while the container, the widgets and the test factories exist.
    testsupport::drainLoop();
    calls::callPageFactories() = {};
    calls::setOverlayHost({});
    calls::PeerSessionManager::instance().sessions.clear();
    container_.reset();
    window_.reset();
    // A second drain runs what destroying the container and the window queued, before the fakes
    // and the messenger go.
    testsupport::drainLoop();
    app::recordHomeFrameRef(nullptr);
    audio_.reset();
    webrtc_.reset();
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }

  calls::CallController& controller() { return calls::callController(*container_); }

  // A session of the manager with a connection in the given ICE state.
  void putSession(const std::string& media, const std::string& ice) {
    // The id is built from both arguments: putSession("video", "connected") makes
    // "s-videoconnected" with connection "pc-videoconnected". A repeated pair replaces the earlier
    // session, while another state or media adds one.
    auto session = std::make_shared<calls::PeerSession>();
    session->sessionId = "s-" + media + ice;
    session->media = media;
    session->peerConnection = std::make_shared<core::rtc::PeerConnection>("pc-" + media + ice);
    // The state is written straight into the field, with no engine event behind it.
    session->iceConnectionState = ice;
    calls::PeerSessionManager::instance().sessions[session->sessionId] = session;
  }

  void restrictVoice(const std::string& chatId) {
    auto notifier = container_->get(chat::chatInfoProvider, chatId);
    // This edits a copy of the current state and hands it back whole, so the chat's other fields
    // keep their values.
    chat::ChatInfo info = notifier->state();
    info.msgTypeLimit = "13";
    info.myLevel = 0;
    chat::updateChatInfo(*notifier, info);
  }

  // Looks the banner up by its key in the overlay, so it reports what the overlay holds and not
  // what the controller believes.
  bool bannerShown() const { return toasts_->hasNotification(calls::kCallBannerKey); }
  void swipe(double dx, double dy) { toasts_->dragNotification(calls::kCallBannerKey, dx, dy); }
  std::vector<std::string> toastTexts() const { return toasts_->toastTexts(); }

  // Declared first and so destroyed last, after the fakes that were built on it.
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  std::unique_ptr<testsupport::FakeChannel> audio_;
  std::unique_ptr<testsupport::FakeChannel> webrtc_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* toasts_ = nullptr;
  Gtk::Overlay* host_ = nullptr;
  // One entry per opening, in order. Nothing clears these lists, but each test has its own fixture
  // object and starts with them empty.
  std::vector<calls::RoomPageArgs> rooms;
  std::vector<calls::IncomingCallArgs> incoming;
  std::vector<calls::MemberPickerArgs> pickers;
};

}  // namespace callstest
