// The room's tiles over our LiveKit client in a room of the fake SFU on 127.0.0.1 with two
// virtual participants: the order follows the scripted speaker, the quality icon the scripted
// quality, the subscription button really unsubscribes and subscribes again, the focused
// tile's overlay fills with the client's receiver statistics, a leaving participant's tile
// is freed; a participant on the published SDK in headless chromium gets its tile with its
// camera drawn.
#include <glib.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "core/livekit/livekit.h"
#include "features/calls/participant_stats_overlay.h"
#include "features/calls/participant_tile.h"
#include "features/calls/room_tile_area.h"
#include "plugins/livekit/livekit_plugin.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/chromium_livekit_peer.h"
#include "tests/support/fake_sfu_process.h"
#include "tests/support/loop.h"
#include "tests/support/standin_livekit.h"
#include "tests/ui/support/freed_watch.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/video_view.h"

namespace {

namespace lk = core::livekit;
using namespace std::chrono_literals;

// Puts the tile area over a connected room and checks each scripted change from both ends. A
// command goes to the SFU process through `sfu_.control()`, and its effect is read back from the
// area's tiles. Nothing reports when a command has arrived, so each step polls its own condition
// with `runLoopUntil()` before the next one builds on it. The fixture must install the messenger
// and configure the client before a room connects, and each test destroys its window before it
// disconnects.
constexpr const char* kRoom = "room-tiles-7100";

class RoomTilesSfuTest : public ::testing::Test {
 protected:
  // The messenger has to be installed before `invokePlatform()`, and the configuration finished
  // before `connect()`. Capture is set to "test", audio output to "none" and the ICE address to
  // loopback, which is where the SFU listens.
  void SetUp() override {
    uitest::initGtkmm();
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    core::setPlatformMessenger(messenger_);
    core::blockOn(core::invokePlatform(
        lk::kLiveKitChannel, "configure",
        engine::ValueMap{{"mediaCaptureSource", "test"},
                         {"audioOutput", "none"},
                         {"iceLocalAddresses", engine::ValueList{"127.0.0.1"}}}));
  }
  // Pending loop work runs while the messenger is still installed; the global pointer is cleared
  // before the fixture's members are destroyed.
  void TearDown() override {
    testsupport::drainLoop();
    core::setPlatformMessenger(nullptr);
  }

  // Relies on `tiles()` and `tileWidget()` sharing one index. Returns null until the participant
  // has a tile, so polling callers must check the result.
  calls::ParticipantTile* tileOf(calls::RoomTileArea& area, const std::string& identity) {
    for (std::size_t i = 0; i < area.tiles().size(); ++i) {
      if (area.tiles()[i].identity() == identity) return area.tileWidget(i);
    }
    return nullptr;
  }

  // Construction order matters: the plugin takes the messenger in its constructor, so `messenger_`
  // stands before it and outlives it. Each test gets its own SFU process.
  testsupport::FakeSfu sfu_{LIVEKIT_PROTO_PY_DIR, kRoom, "20001:小红", {"--virtual", "20002:小蓝"}};
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::LiveKitPlugin plugin_{messenger_};
};

TEST_F(RoomTilesSfuTest, TilesOfARealRoom) {
  lk::Room room;
  lk::ConnectOptions options;
  options.microphone = true;
  const std::string token =
      standin::mintLiveKitToken({"10001", "我", kRoom, "", "我", std::chrono::minutes(10)});
  core::blockOn(room.connect(sfu_.url(), token, options));
  {
    // The window owns the managed area. This scope ends before `disconnect()`, so the widgets are
    // gone while the room is still connected.
    uitest::TestWindow win(1200, 800);
    auto* areaWidget = Gtk::make_managed<calls::RoomTileArea>(room);
    win.setContent(*areaWidget);
    calls::RoomTileArea& area = *areaWidget;
    // Three tiles are the two virtual participants and the user. The null checks are needed
    // because a tile can appear before its button or video; a texture id of 0 or more means a
    // renderer has answered.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          auto* red = tileOf(area, "20001");
          return area.tiles().size() == 3 && red && red->subscriptionButton() &&
                 red->subscriptionButton()->publication().subscribed() && red->video() &&
                 red->video()->textureId() >= 0;
        },
        60s));
    EXPECT_EQ(area.tiles().back().identity(), "10001");
    EXPECT_EQ(area.tiles().back().kind, calls::ParticipantKind::Local);

    // The scripted speaker comes first, with the border.
    sfu_.control({{"cmd", "speaker"}, {"identity", "20002"}, {"level", "0.7"}});
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return area.tiles().front().identity() == "20002"; }, 20s));
    EXPECT_TRUE(area.tileWidget(0)->view().bordered());
    sfu_.control({{"cmd", "quality"}, {"identity", "20001"}, {"quality", "POOR"}});
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          return tileOf(area, "20001")->view().infoBar().qualityIcon().get_icon_name() ==
                 "network-wireless-offline-symbolic";
        },
        20s));

    uitest::settle();
    uitest::writeSnapshot(area, "calls/room_real_grid", 0xFFFFFFFF);

    // Unsubscribe, then subscribe again, through the button.
    calls::ParticipantTile* red = tileOf(area, "20001");
    // `red` is kept from here until the participant is removed, so the widget must survive the
    // rebuilds in between.
    red->subscriptionButton()->clicked();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          return red->subscriptionButton()->icon().get_icon_name() == "audio-volume-muted-symbolic";
        },
        20s));
    // Grey tells an unsubscribed track from a forbidden one, which has the same muted icon in red.
    EXPECT_TRUE(const_cast<Gtk::Image&>(red->subscriptionButton()->icon())
                    .get_style_context()
                    ->has_class("room-tile-grey"));
    red->subscriptionButton()->clicked();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          return red->subscriptionButton()->icon().get_icon_name() == "audio-volume-high-symbolic";
        },
        20s));

    // Focused with its overlay open: the client's statistics fill both groups of lines.
    area.toggleFocus(red->tile());
    // The statistics button belongs to a focused remote tile, so the focus must take effect before
    // it is looked up.
    uitest::settle();
    ASSERT_NE(red->statsButton(), nullptr);
    red->statsButton()->clicked();
    calls::ParticipantStatsOverlay* overlay = red->overlay();
    ASSERT_NE(overlay, nullptr);
    auto has = [&](const std::string& key) {
      return std::any_of(overlay->lines().begin(), overlay->lines().end(),
                         [&](const auto& line) { return line.first == key; });
    };
    // Video and audio statistics fill separate groups, so one key of each is awaited before
    // counting: 8 video lines and 5 audio lines make 13.
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return has("video size") && has("audio rx"); }, 30s));
    EXPECT_EQ(overlay->lines().size(), 13u);

    // The virtual participant leaves: its tile is freed, the focus goes.
    uitest::FreedWatch watch(*red);
    // Once the watch reports the tile freed, `red` and `overlay` dangle, so the remaining checks
    // ask the area.
    sfu_.control({{"cmd", "remove_virtual"}, {"identity", "20001"}});
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return watch.freed(); }, 20s));
    EXPECT_FALSE(area.focusedTile());
    EXPECT_EQ(area.tiles().size(), 2u);
  }
  core::blockOn(room.disconnect());
}

TEST_F(RoomTilesSfuTest, AChromiumParticipantsCameraIsDrawnInItsTile) {
  auto chromium = testsupport::startChromiumParticipant(sfu_.url(), kRoom, "30001", "10001");
  lk::Room room;
  const std::string token =
      standin::mintLiveKitToken({"10001", "我", kRoom, "", "我", std::chrono::minutes(10)});
  core::blockOn(room.connect(sfu_.url(), token, {}));
  {
    uitest::TestWindow win(1200, 800);
    auto* area = Gtk::make_managed<calls::RoomTileArea>(room);
    win.setContent(*area);
    // Chromium starts and loads the SDK before it joins.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          // Looked up again on each poll, since the tile does not exist at first. A drawn frame
          // proves more than a texture id, which can be there before any picture.
          calls::ParticipantTile* tile = tileOf(*area, "30001");
          return tile && tile->video() && tile->video()->framesDrawn() > 0;
        },
        90s));
    calls::ParticipantTile* tile = tileOf(*area, "30001");
    EXPECT_EQ(tile->view().base(), ui::RoomParticipantTile::Base::Video);
    EXPECT_EQ(tile->view().infoBar().title().get_text(), "浏览器");
    // The two virtual participants, the browser and the user.
    EXPECT_EQ(area->tiles().size(), 4u);
  }
  core::blockOn(room.disconnect());
  chromium->send({{"cmd", "quit"}});
}

}  // namespace
