// The group room page over real widgets: the controller opens it, it joins a room of the fake
// SFU on 127.0.0.1 (two virtual participants) through our LiveKit client with a token from
// the stand-in, and the test microphone and camera come from a fake WebRTC engine whose
// captures are counted, so a capture left behind shows.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/home/home_keys.h"
#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/livekit/livekit.h"
#include "core/log/log.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/calls/call_controller.h"
#include "features/calls/install.h"
#include "features/calls/room_page.h"
#include "features/calls/room_tile_area.h"
#include "plugins/livekit/livekit_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_sfu_process.h"
#include "tests/support/loop.h"
#include "tests/support/standin_live_room.h"
#include "tests/support/standin_livekit.h"
#include "tests/support/standin_send.h"
#include "tests/ui/support/ui_test.h"

namespace roomtest {

namespace lk = core::livekit;
using namespace std::chrono_literals;

// The fake SFU, the minted token and the roomId checks in the tests share this name, so a room
// opened under another one would not match them.
constexpr const char* kRoom = "room-page-7300";
constexpr const char* kSelf = "10001";
constexpr const char* kGroup = "g-room";

// Tests open the page through controller() and poll page(), connected() and logged() while the
// loop runs. A fresh fixture per test keeps stream counts and log lines from carrying over.
class RoomPageTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // The skip returns before anything below is set up, yet gtest still runs TearDown, which
    // therefore repeats this check.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "needs a display";
    AppTest::SetUp();
    uitest::initGtkmm();
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    core::setPlatformMessenger(messenger_);
    plugin_ = std::make_unique<plugins::LiveKitPlugin>(messenger_);
    webrtc_ = std::make_unique<testsupport::FakeChannel>(messenger_, core::rtc::kWebRtcChannel);
    webrtc_->answers["enumerateDevices"] = engine::ValueList{
        engine::ValueMap{{"deviceId", "mic-1"}, {"label", "测试麦克风"}, {"kind", "audioinput"}},
        engine::ValueMap{{"deviceId", "cam-1"}, {"label", "测试摄像头"}, {"kind", "videoinput"}}};
    // Each capture gets the next number: a first request with an audio map returns stream "s1"
    // with audio track "s1-t", a second without one returns "s2" with a video track.
    webrtc_->respond["getUserMedia"] = [this](const engine::Value& args) {
      const bool audio = args["constraints"]["audio"].isMap();
      std::string id = "s" + std::to_string(++streams_);
      return engine::Value(engine::ValueMap{
          {"streamId", id},
          {"tracks", engine::ValueList{engine::ValueMap{{"id", id + "-t"},
                                                        {"kind", audio ? "audio" : "video"}}}}});
    };
    // The page hands these to the client before it joins: the fake SFU takes loopback
    // candidates only, so a join without them never connects.
    core::Settings s = core::settings();
    s.liveKitUrl = sfu_.url();
    s.mediaCaptureSource = "test";
    s.audioOutput = "none";
    s.iceLocalAddresses = "127.0.0.1";
    core::setSettings(s);
    core::currentUser.set_userid(kSelf);
    core::sessionToken = "t";
    core::deviceIdValue() = "own-device";
    // Tests that pass token_ to openRoomOverlay skip the join request; the others receive this
    // same token from the v1/live/join answer below.
    token_ = standin::mintLiveKitToken({kSelf, "我", kRoom, "", "我", std::chrono::minutes(10)});
    // These are default answers. A test that registers the same path again replaces them, as the
    // refused-join case does.
    service_->onJson("POST", "v1/live/join", {{"joinToken", token_}});
    // createBy is the signed-in user, which is why the pencil and the close-room button are shown.
    service_->onJson("POST", "v1/live/room-info",
                     {{"room", {{"title", "周会"}, {"createBy", kSelf}}}});
    service_->onJson("POST", "v1/live/hang_up", nullptr);
    // The line is copied because the view belongs to the caller, and the lock lets logged() search
    // while another thread logs.
    core::setAppLogSink([this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    });

    container_ = std::make_unique<core::Container>();
    app::recordHomeFrameRef(container_.get());
    window_ = std::make_unique<uitest::TestWindow>(1000, 700);
    toasts_ = Gtk::make_managed<app::ToastOverlay>();
    host_ = Gtk::make_managed<Gtk::Overlay>();
    home_ = Gtk::make_managed<Gtk::Button>("home");
    home_->signal_clicked().connect([this] { ++homeClicks_; });
    // The page is laid over home_ inside host_, while toasts_ wraps both, so a toast can outlast
    // the page's removal.
    host_->add(*home_);
    toasts_->add(*host_);
    window_->setContent(*toasts_);
    calls::setOverlayHost([this] { return host_; });
    calls::installCallController();
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // The page closes while the container and window still exist, and draining the loop runs the
    // work that closing queued before they go.
    if (calls::RoomPage* open = page()) open->closePage();
    testsupport::drainLoop();
    container_.reset();
    window_.reset();
    // The result is ignored: this only gives captures up to 5 s to end before the plugin goes.
    // Tests that care about leftovers assert the count themselves.
    testsupport::runLoopUntil([&] { return plugin_->openCaptureDevices() == 0; }, 5s);
    testsupport::drainLoop();
    // The sink and the overlay host capture this fixture, so both are cleared before it is
    // destroyed.
    core::setAppLogSink({});
    calls::callPageFactories() = {};
    calls::setOverlayHost({});
    app::recordHomeFrameRef(nullptr);
    webrtc_.reset();
    plugin_.reset();
    core::setPlatformMessenger(nullptr);
    core::deviceIdValue().clear();
    AppTest::TearDown();
  }

  calls::CallController& controller() { return calls::callController(*container_); }
  // Null once the overlay entry is gone, so tests fetch the page again after a close rather than
  // keep a pointer.
  calls::RoomPage* page() {
    auto& entry = controller().roomOverlay;
    return entry ? dynamic_cast<calls::RoomPage*>(entry->content()) : nullptr;
  }
  // The room stays null until a token is obtained, hence the checks. The state is read anew on
  // each call, so polling also sees a dropped link come back.
  bool connected() {
    calls::RoomPage* p = page();
    return p && p->room() && p->room()->snapshot().state == lk::ConnectionState::Connected;
  }
  // Matches part of any line since SetUp. Lines are never removed, so waiting for a text that was
  // already logged succeeds at once.
  bool logged(const std::string& text) {
    std::lock_guard lock(logMutex_);
    return std::any_of(log_.begin(), log_.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  // Page captures still open on the WebRTC engine.
  int openStreams() const { return streams_ - static_cast<int>(webrtc_->count("streamDispose")); }

  // Built with the fixture, before SetUp asks for its url(). Its two participants and the local
  // user make the three tiles the join test waits for.
  testsupport::FakeSfu sfu_{LIVEKIT_PROTO_PY_DIR, kRoom, "20001:小红", {"--virtual", "20002:小蓝"}};
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  std::unique_ptr<plugins::LiveKitPlugin> plugin_;
  std::unique_ptr<testsupport::FakeChannel> webrtc_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
  // The widget tree owns this and the other raw widget pointers, so they must not be used after
  // window_ is reset.
  Gtk::Overlay* host_ = nullptr;
  Gtk::Button* home_ = nullptr;  // the window beneath the page
  int homeClicks_ = 0;
  app::ToastOverlay* toasts_ = nullptr;
  std::string token_;
  // Only ever grows; openStreams() subtracts the disposals, so two captures with one disposed
  // leave 1.
  int streams_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

}  // namespace roomtest
