// The call pages against a fake WebRTC engine and audio player on their channels, the
// stand-in service for the send and v1/live/* requests, the process's session manager, a
// root view (navigator, overlay entries, toasts) in a shown window and the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/root/root_app.h"
#include "app/app_container.h"
#include "core/async/manual_clock.h"
#include "core/bus/event_bus.h"
#include "core/channels/audio_player.h"
#include "core/push/push_records.h"
#include "features/calls/in_call_page.h"
#include "tests/features/calls/peer_session_test_env.h"
#include "tests/support/standin_live_endings.h"
#include "tests/support/standin_send.h"
#include "tests/ui/support/ui_test.h"

namespace callstest {

inline constexpr char kFriend[] = "f1";
// The room live() uses unless a test names another.
inline constexpr char kRoom[] = "room-1";

// Tests act through press(), live() and advance(), each of which drains the loop before it
// returns, so the page, the toasts and the engine's recorded calls can be checked straight
// afterwards.
class CallPagesTest : public PeerSessionTest {
 protected:
  void SetUp() override {
    PeerSessionTest::SetUp();
    core::currentUser.set_userid(kSelf);
    // Installed before the root view and its pages are built, so that time stays under the test's
    // control from their start.
    clock_ = std::make_unique<core::ScopedManualClock>();
    audio_ = std::make_unique<testsupport::FakeChannel>(messenger_, core::kAudioPlayerChannel);
    send_ = std::make_unique<standin::SendStandin>(*service_);
    live_ = std::make_unique<standin::LiveEndingsStandin>(*service_);
    // Each renderer gets a texture id of its own, counting from 1: the first request is answered
    // with 1, the second with 2.
    engine_->respond["createVideoRenderer"] = [this](const Value&) {
      return Value(ValueMap{{"textureId", static_cast<std::int64_t>(++textures_)}});
    };
    peers_ = &calls::ensurePeerSessionManager();
    // Has to precede the root view, which is built on the container this leaves in place.
    app::resetAppContainer();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(480, 640);
    root_ = Gtk::manage(new app::RootApp(app::appContainer(), [](core::Container&) {
      return std::unique_ptr<Gtk::Widget>(new Gtk::Label("home"));
    }));
    window_->add(*root_);
    window_->show_all();
    testsupport::runLoopUntil([&] { return root_->get_mapped(); });
    uitest::settle();
  }

  void TearDown() override {
    // Destroying the window takes the pages with it before the sessions close, so no page is left
    // to react to the closing.
    window_.reset();
    testsupport::drainLoop();
    run(peers_->closeAllSessions());
    peers_->sessions.clear();
    // The manager is shared by the whole process. Callbacks or a floating window entry left on it
    // would reach into this test's destroyed widgets during the next one.
    peers_->onCallStateChange = nullptr;
    peers_->onLocalStream = nullptr;
    peers_->onAddRemoteStream = nullptr;
    peers_->onRemoveRemoteStream = nullptr;
    peers_->floatingWindowEntry = nullptr;
    // The camera switch and the in-call slots are global too. A test that turned the camera off
    // would otherwise hand that state to the next.
    calls::cameraOn().set(true);
    calls::inCallSlots() = {};
    testsupport::drainLoop();
    audio_.reset();
    // The clock goes after the last drain, so work still queued at the end runs on manual time as
    // well.
    clock_.reset();
    PeerSessionTest::TearDown();
  }

  void advance(std::chrono::milliseconds by) {
    // Moving the clock comes first, and the drain then runs whatever that made ready in the loop.
    clock_->advance(by);
    testsupport::drainLoop();
  }
  // Fires the message on the event bus directly, without the service's realtime link. With only a
  // type given, it carries empty data and goes to "room-1".
  void live(const std::string& typ, const std::string& data = "", const std::string& room = kRoom) {
    core::LiveMessage m;
    m.set_typ(typ);
    m.set_roomid(room);
    m.set_data(data);
    core::fireEvent(m);
    testsupport::drainLoop();
  }

  template <class Page>
  Page* shown() {
    return dynamic_cast<Page*>(
        uitest::findWidget(*root_, [](Gtk::Widget& w) { return dynamic_cast<Page*>(&w); }));
  }
  // The button whose tooltip (its accessible name) is `tip`.
  Gtk::Button* button(const std::string& tip) {
    return dynamic_cast<Gtk::Button*>(uitest::findWidget(*root_, [&](Gtk::Widget& w) {
      // is_visible() also looks at the parents, so a button inside a hidden container is passed
      // over even if its tooltip matches.
      return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == tip && w.is_visible();
    }));
  }
  void press(const std::string& tip) {
    Gtk::Button* b = button(tip);
    // A fatal assertion ends only this helper. The test itself carries on after a missing button,
    // with the failure recorded.
    ASSERT_NE(b, nullptr) << tip;
    b->clicked();
    testsupport::drainLoop();
  }
  std::vector<std::string> toasts() { return root_->toasts().toastTexts(); }
  bool hasToast(const std::string& text) {
    for (const auto& t : toasts()) {
      // Matches the whole text, so part of a toast's wording is not enough.
      if (t == text) return true;
    }
    return false;
  }
  // The enabled flags the engine was asked to give the tracks, in order.
  std::vector<bool> trackEnables() {
    std::vector<bool> out;
    // Holds one flag per call and drops the track ids: switching two tracks off and then one on
    // reads false, false, true. Calls from earlier in the test are included.
    for (const auto& a : engine_->argsOf("mediaStreamTrackSetEnabled")) {
      out.push_back(a["enabled"].asBool());
    }
    return out;
  }

  std::unique_ptr<core::ScopedManualClock> clock_;
  std::unique_ptr<testsupport::FakeChannel> audio_;
  std::unique_ptr<standin::SendStandin> send_;
  std::unique_ptr<standin::LiveEndingsStandin> live_;
  // Points at the process's manager and does not own it, so TearDown empties it instead of
  // deleting it.
  calls::PeerSessionManager* peers_ = nullptr;
  std::unique_ptr<Gtk::Window> window_;
  app::RootApp* root_ = nullptr;
  int textures_ = 0;
};

}  // namespace callstest
