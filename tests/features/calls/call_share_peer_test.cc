// Screen sharing in a video call with an aiortc peer, on a display with a window manager:
// the in-call page's share of a window painted one colour, chosen in the source picker,
// replaces the camera in what the peer receives, and "取消共享" brings the camera back.
#include <gtest/gtest.h>

#include "features/calls/screen_source_picker.h"
#include "features/calls/screen_source_tile.h"
#include "plugins/rtc/media.h"
#include "tests/features/calls/real_peer_env.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/colour_window.h"
#include "ui/common/tap_area.h"
#include "ui/controls/tab_bar.h"

namespace {

using namespace peerstest;

constexpr char kSharedTitle[] = "共享测试 红";

// The peer's latest picture is mostly pure red (what the shared window shows); the test
// camera's colour bars are not.
bool isRed(const json& rgb) {
  return rgb.is_array() && rgb[0].get<double>() > 200 && rgb[1].get<double>() < 60 &&
         rgb[2].get<double>() < 60;
}

class CallShareTest : public CallPagesPeerTest {
 protected:
  CallShareTest() {
    windowWidth_ = 1040;  // the picker's room
    windowHeight_ = 720;
  }

  calls::ScreenSourcePicker* openPicker() {
    Gtk::Button* share = button("屏幕分享");
    if (!share) return nullptr;
    share->clicked();
    calls::ScreenSourcePicker* picker = nullptr;
    testsupport::runLoopUntil([&] {
      picker = dynamic_cast<calls::ScreenSourcePicker*>(uitest::findWidget(*window_, [](auto& w) {
        return dynamic_cast<calls::ScreenSourcePicker*>(&w) != nullptr;
      }));
      return picker != nullptr;
    });
    uitest::settle();
    return picker;
  }
  calls::ScreenSourceTile* windowTile(calls::ScreenSourcePicker& picker, const std::string& name) {
    for (auto* t : picker.tiles(1)) {
      if (t->nameLabel().get_text() == name) return t;
    }
    return nullptr;
  }
  bool pickerClosed() {
    return uitest::findWidget(*window_, [](auto& w) {
             return dynamic_cast<calls::ScreenSourcePicker*>(&w) != nullptr;
           }) == nullptr;
  }
};

TEST_F(CallShareTest, ASharedWindowReplacesTheCameraForThePeerUntilSharingStops) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  testsupport::ColourWindow red(kSharedTitle, 1, 0, 0);
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  relayTo(peer, true);
  const std::string roomId = callThroughPages(peer, {{"audio", true}, {"video", true}});
  ASSERT_FALSE(roomId.empty());
  ASSERT_TRUE(drawsPeerVideo(3));
  json camera = reportUntil(peer, [](const json& r) { return r["rgb"].is_array(); });
  ASSERT_FALSE(isRed(camera["rgb"])) << camera.dump();
  const int pipelinesWithCamera = plugins::rtc::livePipelines();

  calls::ScreenSourcePicker* picker = openPicker();
  ASSERT_NE(picker, nullptr);
  uitest::clickMiddle(picker->tabs().tabButton(1));
  // The window manager lists the window once it mapped it; the 3-second updates bring what
  // the first answer missed.
  calls::ScreenSourceTile* tile = nullptr;
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    tile = windowTile(*picker, kSharedTitle);
    return tile != nullptr;
  }));
  uitest::settle();
  uitest::clickMiddle(tile->thumbnailArea());
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return picker->state().selectedSource && picker->state().selectedSource->name == kSharedTitle;
  }));
  Gtk::Widget* shareButton = uitest::findButton(*picker, "分享");
  ASSERT_NE(shareButton, nullptr);
  uitest::clickMiddle(*shareButton);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return pickerClosed(); }));

  json shared = reportUntil(peer, [](const json& r) { return isRed(r["rgb"]); });
  EXPECT_TRUE(isRed(shared["rgb"])) << shared.dump();
  EXPECT_EQ(shared["size"], json::array({red.window().get_width(), red.window().get_height()}))
      << shared.dump();
  EXPECT_EQ(manager_->videoSource, calls::VideoSource::Screen);

  picker = openPicker();
  ASSERT_NE(picker, nullptr);
  Gtk::Widget* stopButton = uitest::findButton(*picker, "取消共享");
  ASSERT_NE(stopButton, nullptr);
  uitest::clickMiddle(*stopButton);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return pickerClosed(); }));
  json back = reportUntil(peer, [&](const json& r) {
    return r["rgb"].is_array() && !isRed(r["rgb"]) && r["size"] == camera["size"];
  });
  EXPECT_FALSE(isRed(back["rgb"])) << back.dump();
  EXPECT_EQ(back["size"], camera["size"]);
  EXPECT_EQ(manager_->videoSource, calls::VideoSource::Camera);
  // Nothing captures the window any more.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return plugins::rtc::livePipelines() == pipelinesWithCamera;
  })) << plugins::rtc::livePipelines()
      << " pipelines, " << pipelinesWithCamera << " before";

  hangUpPosts(roomId);
}

}  // namespace
