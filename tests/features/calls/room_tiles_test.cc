// The room's participant tiles over hand-made rooms: the order of the tiles, the grid's
// columns, focus and full screen through rebuilds, what a tile draws and which buttons it
// has, the statistics overlay's lines and how long it stays open. Real widgets under Xvfb.
#include "features/calls/room_tiles.h"

#include <gtest/gtest.h>

#include <set>

#include "core/channels/platform_channel.h"
#include "core/config/media_urls.h"
#include "core/livekit/livekit.h"
#include "features/calls/participant_stats_overlay.h"
#include "features/calls/participant_tile.h"
#include "features/calls/room_tile_area.h"
#include "tests/support/fake_channel.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/freed_watch.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/network_image_view.h"
#include "ui/images/video_view.h"
#include "ui/theme/palette.h"

namespace {

namespace lk = core::livekit;
using calls::RoomTile;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// Feeds hand-written participant and track events into a room and checks what the tile code makes
// of them. A test edits a `Person`, `HandRoom` wraps it in an event map for `applyEvent()`, and
// after `settle()` the test reads the tiles, widgets, rectangles or pixels of the area built over
// that room. Ordering and statistics texts are also tested as plain functions, without a window.
// Tests that need answers or a record of calls from the platform channel install a fake one, and
// must take the window down before they remove it.
ValueMap pub(const std::string& sid, const std::string& kind, bool subscribed = true,
             bool muted = false, bool allowed = true) {
  return {{"sid", sid},
          {"kind", kind},
          {"source", kind == "video" ? "camera" : "microphone"},
          {"muted", muted},
          {"subscriptionAllowed", allowed},
          {"subscribed", subscribed}};
}

// The tests fill this by position, so the order of the fields is part of its use: `{"a", "", mic,
// {}, true, 0.2, 5000}` is a speaker at level 0.2 who spoke at 5000 and joined at the default
// 1000. A field inserted in the middle would silently shift the values after it.
struct Person {
  std::string id;
  std::string name;
  ValueList publications = {};
  ValueMap attributes = {};
  bool speaking = false;
  double level = 0;
  std::int64_t spokeAt = 0;
  std::int64_t joinedAt = 1000;
  std::string quality = "unknown";

  // Always gives the complete state, so an update has to start from a `Person` that still holds
  // the unchanged fields. The sid is derived from the id, which keeps it the same through join,
  // update and leave.
  ValueMap value() const {
    return {{"sid", "PA_" + id},           {"identity", id},         {"name", name},
            {"attributes", attributes},    {"isSpeaking", speaking}, {"audioLevel", level},
            {"lastSpokeAt", spokeAt},      {"joinedAt", joinedAt},   {"connectionQuality", quality},
            {"publications", publications}};
  }
};

// A room made by hand: participants come, change and go as the plugin's events would say.
struct HandRoom {
  lk::Room room;
  void join(const Person& p) { event("participantConnected", p); }
  void update(const Person& p) { event("participantUpdated", p); }
  void leave(const Person& p) { event("participantDisconnected", p); }
  // The user travels under the key `localParticipant` instead of `participant`, so `event()`
  // cannot be used for it.
  void local(const Person& p) {
    room.applyEvent(ValueMap{{"event", "localParticipantUpdated"},
                             {"roomId", room.id()},
                             {"localParticipant", p.value()}});
  }
  // Names the track and not its participant; an overlay has to pick out its own events by the
  // track sid.
  void stats(const std::string& sid, const std::string& kind, double bitrate, ValueMap s) {
    room.applyEvent(ValueMap{{"event", "trackStats"},
                             {"roomId", room.id()},
                             {"trackSid", sid},
                             {"kind", kind},
                             {"bitrate", bitrate},
                             {"stats", std::move(s)}});
  }
  void event(const char* name, const Person& p) {
    room.applyEvent(ValueMap{{"event", name}, {"roomId", room.id()}, {"participant", p.value()}});
  }
};

// An identity appears once per tile, so a participant with two audio publications is listed twice.
std::vector<std::string> order(const std::vector<RoomTile>& tiles) {
  std::vector<std::string> ids;
  for (const RoomTile& t : tiles) ids.push_back(t.identity());
  return ids;
}

lk::RemoteParticipant remote(const Person& p) { return lk::remoteFromValue(Value(p.value())); }

// Each case sets one rule against a weaker one where it can. In the first, b at level 0.9 beats a
// at 0.2 although a spoke later, 5000 against 4000. In the fourth, b joined last at 300 but has a
// camera, so it leads, and then c at 50 comes before a at 100. In the last, b joined at 2000 and
// stands behind both tiles of a, which joined at 1000.
TEST(RoomTileOrder, FollowsTheRulesWithTheUserLast) {
  const ValueList mic{pub("A", "audio")};
  const ValueList micCam{pub("A", "audio"), pub("V", "video")};
  struct Case {
    const char* what;
    std::vector<Person> remotes;
    std::vector<std::string> expected;
  } cases[] = {
      {"louder first",
       {{"a", "", mic, {}, true, 0.2, 5000}, {"b", "", mic, {}, true, 0.9, 4000}},
       {"b", "a", "me"}},
      {"more recent speaker first",
       {{"a", "", mic, {}, false, 0, 3000}, {"b", "", mic, {}, false, 0, 9000}, {"c", "", mic}},
       {"b", "a", "c", "me"}},
      {"speaking beats an older speaker",
       {{"a", "", mic, {}, false, 0, 3000}, {"b", "", mic, {}, true, 0.5, 8000}},
       {"b", "a", "me"}},
      {"video before none, then the earlier joiner",
       {{"a", "", mic, {}, false, 0, 0, 100},
        {"b", "", micCam, {}, false, 0, 0, 300},
        {"c", "", mic, {}, false, 0, 0, 50}},
       {"b", "c", "a", "me"}},
      {"two audio publications two tiles, none one",
       {{"a", "", {pub("A1", "audio"), pub("A2", "audio")}}, {"b", "", {}, {}, false, 0, 0, 2000}},
       {"a", "a", "b", "me"}},
  };
  for (const Case& c : cases) {
    lk::RoomSnapshot s;
    s.localParticipant.identity = "me";
    // The user's own tile stays last even when it is the loudest and the first to join.
    s.localParticipant.isSpeaking = true;
    s.localParticipant.audioLevel = 1;
    s.localParticipant.joinedAt = 1;
    for (const Person& p : c.remotes) s.remoteParticipants.push_back(remote(p));
    // `orderRoomTiles()` takes the focus by reference and may change it, so each case starts with
    // a fresh empty one.
    std::optional<RoomTile> focused;
    EXPECT_EQ(order(calls::orderRoomTiles(s, focused)), c.expected) << c.what;
  }
}

TEST(RoomTileOrder, FocusFollowsItsParticipantAndGoesWithIt) {
  lk::RoomSnapshot s;
  s.localParticipant.identity = "me";
  s.remoteParticipants = {remote({"a", "", {pub("A", "audio")}}), remote({"b", "", {}})};
  std::optional<RoomTile> focused;
  auto tiles = calls::orderRoomTiles(s, focused);
  focused = tiles[1];  // b, who has no microphone
  // Speaking moves b from the second place to the first, so a focus kept by position would now
  // point at a.
  s.remoteParticipants[1].isSpeaking = true;
  s.remoteParticipants[1].lastSpokeAt = 5000;
  tiles = calls::orderRoomTiles(s, focused);
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->identity(), "b");
  EXPECT_TRUE(focused->participant.isSpeaking);  // the new tile, not the old one
  s.remoteParticipants.pop_back();
  // The returned order is not needed here. The call is made for its effect on `focused`, which is
  // emptied when its participant is no longer in the snapshot.
  calls::orderRoomTiles(s, focused);
  EXPECT_FALSE(focused);
}

class RoomTilesTest : public ::testing::Test {
 protected:
  void SetUp() override { uitest::initGtkmm(); }
  // The window takes the managed area with it, so `area_` is cleared first. Draining afterwards
  // lets work left behind by the widgets finish while `hand_.room` still exists.
  void TearDown() override {
    area_ = nullptr;
    win_.reset();
    testsupport::drainLoop();
  }
  // Participants who join before this call are in the first build of the area; later ones exercise
  // its rebuilding.
  calls::RoomTileArea& show(int width = 1000, int height = 700) {
    win_ = std::make_unique<uitest::TestWindow>(width, height);
    area_ = Gtk::make_managed<calls::RoomTileArea>(hand_.room);
    win_->setContent(*area_);
    settle();
    return *area_;
  }
  // The order counts: work posted by the room's events runs first, and then the widgets it changed
  // are settled.
  void settle() {
    testsupport::drainLoop();
    uitest::settle();
  }
  // Uses `EXPECT_TRUE` because an `ASSERT` cannot return from a function with a result. A tile
  // that was not placed is reported and yields an empty rectangle, and the test goes on.
  Gdk::Rectangle rectOf(std::size_t i) {
    auto r = area_->layout().placed(*area_->tileWidget(i));
    EXPECT_TRUE(r);
    return r.value_or(Gdk::Rectangle());
  }
  // Needs `show()` to have run. Gives the first match for a participant with several tiles, and
  // null when there is none.
  calls::ParticipantTile* tileOf(const std::string& identity) {
    for (std::size_t i = 0; i < area_->tiles().size(); ++i) {
      if (area_->tiles()[i].identity() == identity) return area_->tileWidget(i);
    }
    return nullptr;
  }

  // A stand-in CDN that serves pictures only to requests with the Referer.
  uitest::ImageEnv images_;
  // Declared before `win_`, so the room is destroyed after the widgets that were built over it.
  HandRoom hand_;
  std::unique_ptr<uitest::TestWindow> win_;
  // Not owned: the area is a managed child of the window, and this pointer is void once `win_` is
  // reset.
  calls::RoomTileArea* area_ = nullptr;
};

TEST_F(RoomTilesTest, GridColumnsAndWidthFollowTheNumberOfTiles) {
  hand_.local({"me", "我"});
  auto& area = show(1000, 800);
  // Only the user: one column, 400 wide, 30 below the top, square.
  ASSERT_EQ(area.tiles().size(), 1u);
  EXPECT_EQ(rectOf(0).get_width(), 400);
  EXPECT_EQ(rectOf(0).get_height(), 400);
  // Centred in the window: (1000 - 400) / 2 = 300. The grid further down is 500 wide and starts at
  // (1000 - 500) / 2 = 250.
  EXPECT_EQ(rectOf(0).get_x(), 300);
  EXPECT_EQ(rectOf(0).get_y(), 30);
  struct Step {
    int joining;
    std::size_t tiles;
    int columns;
  } steps[] = {{1, 2, 3}, {7, 9, 3}, {1, 10, 4}};
  int joined = 0;
  for (const Step& s : steps) {
    for (int i = 0; i < s.joining; ++i, ++joined) {
      // Rising join times keep the newcomers in the order they arrive.
      hand_.join({"p" + std::to_string(joined), "", {}, {}, false, 0, 0, 1000 + joined});
    }
    settle();
    ASSERT_EQ(area.tiles().size(), s.tiles);
    // Distinct left edges count the columns in use. Two tiles fill two of the three columns, hence
    // the smaller of the two numbers below.
    std::set<int> xs;
    for (std::size_t i = 0; i < s.tiles; ++i) xs.insert(rectOf(i).get_x());
    EXPECT_EQ(static_cast<int>(xs.size()), std::min<int>(s.columns, static_cast<int>(s.tiles)))
        << s.tiles << " tiles";
    // Gaps of 10 are taken off before dividing. Three columns give (500 - 20) / 3 = 160. Four give
    // (500 - 30) / 4 = 117 with 2 pixels left over, so the fourth cell ends at 748 and not at 750.
    const int side = (500 - (s.columns - 1) * 10) / s.columns;
    EXPECT_EQ(rectOf(0).get_width(), side);
    EXPECT_EQ(rectOf(0).get_height(), side);
    EXPECT_EQ(rectOf(1).get_x() - rectOf(0).get_x(), side + 10);
    // With two tiles there is no second row, and index 3 would be past the end.
    if (s.tiles > static_cast<std::size_t>(s.columns)) {
      EXPECT_EQ(rectOf(s.columns).get_y() - rectOf(0).get_y(), side + 10);
      // The last cell of the first row ends where the 500-pixel grid does.
      EXPECT_EQ(rectOf(s.columns - 1).get_x() + side,
                250 + 500 - (500 - (s.columns - 1) * 10) % s.columns);
    }
    EXPECT_EQ(rectOf(0).get_x(), 250);
  }
  // The user's tile is the last whatever the others do.
  EXPECT_EQ(area.tiles().back().identity(), "me");
}

TEST_F(RoomTilesTest, FocusTapsAndFullScreenThroughRebuilds) {
  hand_.local({"me", "我", {pub("LA", "audio")}});
  Person a{"a", "小红", {pub("A", "audio")}};
  Person b{"b", "小蓝"};  // no microphone
  hand_.join(a);
  hand_.join(b);
  auto& area = show();
  ASSERT_EQ(order(area.tiles()), (std::vector<std::string>{"a", "b", "me"}));
  calls::ParticipantTile* bTile = area.tileWidget(1);
  // A real tap on a grid tile focuses it.
  uitest::clickMiddle(*bTile);
  settle();
  ASSERT_TRUE(area.focusedTile());
  EXPECT_EQ(area.focusedTile()->identity(), "b");
  auto big = area.layout().placed(*bTile);
  ASSERT_TRUE(big);
  // The window is 700 high and the big tile starts 20 down, which leaves a side of 680. The small
  // tiles therefore begin at 100 + 680 + 10 = 790.
  EXPECT_EQ(big->get_x(), 100);
  EXPECT_EQ(big->get_y(), 20);
  EXPECT_EQ(big->get_width(), 700 - 20);
  // There is a single full-screen button, which moves into the focused tile and has no parent in
  // the grid.
  EXPECT_EQ(area.fullScreenButton().get_parent(), &bTile->view());

  // Speaking changes rebuild the list: the focus and the widget stay.
  a.speaking = true;
  a.level = 0.6;
  a.spokeAt = 7000;
  hand_.update(a);
  settle();
  ASSERT_TRUE(area.focusedTile());
  EXPECT_EQ(area.focusedTile()->identity(), "b");
  // a was already first and stays there when it speaks, so b keeps index 1. The same pointer shows
  // that the widget was reused and not built anew.
  EXPECT_EQ(area.tileWidget(1), bTile);
  // The others stand in two columns beside it.
  auto small = area.layout().placed(*area.tileWidget(0));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->get_x(), 100 + 680 + 10);

  // A tap on the focused tile (once the double-tap time is over) goes back to the grid.
  uitest::clickMiddle(*bTile);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !area.focusedTile(); }));
  settle();
  EXPECT_EQ(area.fullScreenButton().get_parent(), nullptr);

  // Focus b again, double tap: full screen, which outlasts b's leaving.
  area.toggleFocus(area.tiles()[1]);
  settle();
  // The gesture's handler is called directly, so no double-tap timing is involved.
  area.tileWidget(1)->doubleTap();
  settle();
  ASSERT_TRUE(area.fullScreenTile());
  ASSERT_NE(area.fullScreenWidget(), nullptr);
  EXPECT_TRUE(area.fullScreenView().get_visible());
  // Full screen has a widget of its own for b. This watch follows the grid's widget, which must go
  // when b leaves while the full-screen one remains.
  uitest::FreedWatch gridTile(*area.tileWidget(1));
  hand_.leave(b);
  settle();
  EXPECT_TRUE(gridTile.freed());
  EXPECT_FALSE(area.focusedTile());  // back to the grid underneath
  ASSERT_TRUE(area.fullScreenTile());
  EXPECT_EQ(area.fullScreenTile()->identity(), "b");
  calls::ParticipantTile* full = area.fullScreenWidget();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->tile().identity(), "b");
  // Leaving full screen frees its widget, so `full` must not be used after the click.
  uitest::FreedWatch fullWatch(*full);
  area.exitFullScreenButton().clicked();
  settle();
  EXPECT_FALSE(area.fullScreenTile());
  EXPECT_FALSE(area.fullScreenView().get_visible());
  EXPECT_TRUE(fullWatch.freed());
}

TEST_F(RoomTilesTest, FullScreenOfALeavingVideoShowsTheGroundOnly) {
  // Renderers come from the platform channel: a fake one answers.
  auto messenger = engine::Messenger::create();
  core::setPlatformMessenger(messenger);
  testsupport::FakeChannel channel(messenger, lk::kLiveKitChannel);
  // Set before the area is shown, so the first request for a renderer already finds its answer. 77
  // is easy to tell from -1, the id of a view without a texture.
  channel.answers["createVideoRenderer"] = ValueMap{{"textureId", 77}};
  {
    hand_.local({"me", "我"});
    Person a{"a", "小红", {pub("A", "audio"), pub("V", "video")}};
    hand_.join(a);
    auto& area = show();
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return area.tileWidget(0)->video() && area.tileWidget(0)->video()->textureId() == 77;
    }));
    area.showFullScreen(area.tiles()[0]);
    settle();
    ASSERT_NE(area.fullScreenWidget()->video(), nullptr);
    EXPECT_EQ(area.fullScreenWidget()->video()->textureId(), 77);
    hand_.leave(a);
    settle();
    // The track's renderer is given up; the full-screen view draws no texture of it.
    EXPECT_EQ(area.fullScreenWidget()->video()->textureId(), -1);
    EXPECT_EQ(area.videos().renderers(), 0u);
    EXPECT_NE(std::find(channel.calls.begin(), channel.calls.end(), "videoRendererDispose"),
              channel.calls.end());
    // The full-screen tile keeps the kind it had; losing the track does not turn it into an
    // avatar.
    EXPECT_EQ(area.fullScreenWidget()->view().base(), ui::RoomParticipantTile::Base::Video);
    // Done here and not left to `TearDown()`, because giving up renderers calls the channel, and
    // the fake channel and messenger are locals of this test. `TearDown()` later repeats the steps
    // on null pointers, which does nothing.
    area_ = nullptr;
    win_.reset();
    testsupport::drainLoop();
  }
  core::setPlatformMessenger(nullptr);
}

TEST_F(RoomTilesTest, WhatATileDraws) {
  // An empty `avatarRequest` skips the address check, and a missing `title` means the title label
  // must be hidden. The table separates an absent `avatarUrl`, which gives the person icon, from
  // an empty one, which gives the default avatar. The title falls back from the name to the
  // nickname attribute.
  struct Case {
    const char* what;
    Person person;
    ui::RoomParticipantTile::Base base;
    std::string avatarRequest;  // part of the address asked for
    std::optional<std::string> title;
  } cases[] = {
      {"avatar",
       {"a", "小红", {}, {{"avatarUrl", "http://127.0.0.1:9/a.png"}}},
       ui::RoomParticipantTile::Base::Avatar,
       "127.0.0.1:9/a.png",
       "小红"},
      {"no avatar", {"b", "小蓝"}, ui::RoomParticipantTile::Base::PersonIcon, "", "小蓝"},
      {"empty avatar",
       {"c", "", {}, {{"avatarUrl", ""}, {"nickname", "阿青"}}},
       ui::RoomParticipantTile::Base::Avatar,
       core::defaultAvatarUrl(),
       "阿青"},
      {"muted camera shows the avatar",
       {"d", "", {pub("V", "video", true, true)}, {{"avatarUrl", "http://127.0.0.1:9/d.png"}}},
       ui::RoomParticipantTile::Base::Avatar,
       "d.png",
       std::nullopt},
      {"camera",
       {"e", "e", {pub("V", "video")}, {{"avatarUrl", "http://127.0.0.1:9/e.png"}}},
       ui::RoomParticipantTile::Base::Video,
       "",
       "e"},
  };
  hand_.local({"me", "我"});
  for (const Case& c : cases) hand_.join(c.person);
  auto& area = show();
  for (const Case& c : cases) {
    // Found by identity, since the participant with the camera is sorted ahead of those without
    // video and the table's order is lost.
    calls::ParticipantTile* tile = tileOf(c.person.id);
    ASSERT_NE(tile, nullptr) << c.what;
    ui::RoomParticipantTile& view = tile->view();
    EXPECT_EQ(view.base(), c.base) << c.what;
    if (!c.avatarRequest.empty()) {
      ASSERT_NE(view.avatar(), nullptr) << c.what;
      EXPECT_NE(view.avatar()->requestUrl().find(c.avatarRequest), std::string::npos)
          << c.what << ": " << view.avatar()->requestUrl();
    }
    EXPECT_EQ(view.infoBar().title().get_visible(), c.title.has_value()) << c.what;
    if (c.title) EXPECT_EQ(view.infoBar().title().get_text(), *c.title) << c.what;
  }
  // A served picture (the CDN refuses requests without the Referer) covers the whole tile.
  images_.serve("avatars/f.png", uitest::pngBytes(64, 64, 0xFFD03030));
  hand_.join({"f", "小绿", {}, {{"avatarUrl", images_.url("avatars/f.png")}}});
  settle();
  calls::ParticipantTile* f = tileOf("f");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    // Settles inside the condition: the picture arrives through the loop, and the tile has to be
    // updated before its pixel means anything. The point (8, 8) lies near the corner, so a picture
    // that covered just the middle would not pass.
    uitest::settle();
    return uitest::pixelAt(f->view(), 8, 8, 0xFFFFFFFF) == 0xFFD03030;
  }));
  EXPECT_FALSE(images_.requestsTo("avatars/f.png").empty());

  // The camera turned off: the same tile shows the avatar; back on, the video again.
  calls::ParticipantTile* e = tileOf("e");
  ASSERT_NE(e, nullptr);
  // The fourth argument of `pub()` mutes the camera. The publication is still there and
  // subscribed, so muting alone is what brings the avatar back. `e` stays valid because the update
  // reuses the widget.
  hand_.update(
      {"e", "e", {pub("V", "video", true, true)}, {{"avatarUrl", "http://127.0.0.1:9/e.png"}}});
  settle();
  EXPECT_EQ(e->view().base(), ui::RoomParticipantTile::Base::Avatar);
  hand_.update({"e", "e", {pub("V", "video")}, {{"avatarUrl", "http://127.0.0.1:9/e.png"}}});
  settle();
  EXPECT_EQ(e->view().base(), ui::RoomParticipantTile::Base::Video);
}

TEST_F(RoomTilesTest, QualityIconsAndSpeakingBorder) {
  // Good and excellent share one icon and differ in the style class, so both are compared. For an
  // unknown quality the icon is hidden and its name is not looked at.
  struct Case {
    const char* quality;
    bool icon;
    const char* iconName;
    const char* colour;
  } cases[] = {
      {"unknown", false, "", ""},
      {"poor", true, "network-wireless-offline-symbolic", "room-tile-quality-poor"},
      {"good", true, "network-wireless-signal-excellent-symbolic", "room-tile-quality-good"},
      {"excellent", true, "network-wireless-signal-excellent-symbolic",
       "room-tile-quality-excellent"},
  };
  hand_.local({"me", "我"});
  Person p{"a", ""};  // neither name nor nickname: the bar holds the icon only
  hand_.join(p);
  auto& area = show();
  for (const Case& c : cases) {
    p.quality = c.quality;
    hand_.update(p);
    settle();
    const ui::ParticipantInfoBar& bar = area.tileWidget(0)->view().infoBar();
    EXPECT_FALSE(bar.title().get_visible());
    EXPECT_EQ(bar.qualityIcon().get_visible(), c.icon) << c.quality;
    if (!c.icon) continue;
    EXPECT_EQ(bar.qualityIcon().get_icon_name(), c.iconName) << c.quality;
    EXPECT_TRUE(const_cast<Gtk::Image&>(bar.qualityIcon()).get_style_context()->has_class(c.colour))
        << c.quality;
  }
  // While speaking a 3-pixel border in the primary colour; none when silent.
  p.speaking = true;
  hand_.update(p);
  settle();
  ui::RoomParticipantTile& view = area.tileWidget(0)->view();
  EXPECT_TRUE(view.bordered());
  // One pixel in from the left at half height lies inside the 3-pixel border. Setting the alpha
  // bits on both sides leaves just the colour to compare.
  EXPECT_EQ(uitest::pixelAt(view, 1, view.get_allocated_height() / 2, 0xFF000000) | 0xFF000000,
            ui::palette().primary | 0xFF000000);
  p.speaking = false;
  hand_.update(p);
  settle();
  EXPECT_NE(uitest::pixelAt(view, 1, view.get_allocated_height() / 2, 0xFF000000) | 0xFF000000,
            ui::palette().primary | 0xFF000000);
  // The bar's translucent ground darkens the tile's under it.
  const ui::Argb ground = uitest::pixelAt(view, 20, 20, 0xFFFFFFFF);
  const ui::Argb underBar = uitest::pixelAt(view, 20, view.get_allocated_height() - 3, 0xFFFFFFFF);
  EXPECT_LT(ui::redOf(underBar), ui::redOf(ground));
}

TEST_F(RoomTilesTest, ButtonsOfLocalGridAndFocusedTiles) {
  auto messenger = engine::Messenger::create();
  core::setPlatformMessenger(messenger);
  testsupport::FakeChannel channel(messenger, lk::kLiveKitChannel);
  {
    hand_.local({"me", "我", {pub("LA", "audio")}});
    hand_.join({"a", "小红", {pub("A", "audio")}});
    // The three flags are subscribed, muted and allowed. The track is not muted, so the muted icon
    // expected below comes from the missing permission.
    hand_.join({"n", "不许", {pub("N", "audio", false, false, false)}});
    auto& area = show();
    ASSERT_EQ(order(area.tiles()), (std::vector<std::string>{"a", "n", "me"}));
    calls::ParticipantTile* a = area.tileWidget(0);
    ASSERT_NE(a->subscriptionButton(), nullptr);
    EXPECT_EQ(a->statsButton(), nullptr);
    EXPECT_EQ(a->subscriptionButton()->icon().get_icon_name(), "audio-volume-high-symbolic");
    // Not allowed: red and muted, and a tap asks nothing.
    calls::TrackSubscriptionButton* n = area.tileWidget(1)->subscriptionButton();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->icon().get_icon_name(), "audio-volume-muted-symbolic");
    EXPECT_TRUE(const_cast<Gtk::Image&>(n->icon()).get_style_context()->has_class("room-tile-red"));
    n->clicked();
    settle();
    // Counted before a's button is clicked; after that the record holds one call, and it could no
    // longer be told which button sent it.
    EXPECT_EQ(std::count(channel.calls.begin(), channel.calls.end(), "setSubscribed"), 0);
    // A tap on a subscribed one asks to unsubscribe it.
    a->subscriptionButton()->clicked();
    settle();
    ASSERT_EQ(std::count(channel.calls.begin(), channel.calls.end(), "setSubscribed"), 1);
    EXPECT_EQ(channel.args["setSubscribed"]["trackSid"].asString(), "A");
    EXPECT_FALSE(channel.args["setSubscribed"]["subscribed"].asBool(true));

    // The user's tile has no buttons, focused or not; the focused remote one has both.
    calls::ParticipantTile* me = area.tileWidget(2);
    area.toggleFocus(area.tiles()[2]);
    settle();
    EXPECT_EQ(me->subscriptionButton(), nullptr);
    EXPECT_EQ(me->statsButton(), nullptr);
    // Asking for the statistics directly must not open an overlay either: on the user's tile the
    // absence of the button is not the sole guard.
    me->setShowStats(true);
    EXPECT_EQ(me->overlay(), nullptr);
    // Toggling another tile moves the focus there at once, with no need to release the first.
    area.toggleFocus(area.tiles()[0]);
    settle();
    ASSERT_NE(a->statsButton(), nullptr);
    EXPECT_NE(a->subscriptionButton(), nullptr);
    EXPECT_EQ(area.tileWidget(1)->statsButton(), nullptr);
    // The widgets go while the fake channel and its messenger are still there.
    area_ = nullptr;
    win_.reset();
    testsupport::drainLoop();
  }
  core::setPlatformMessenger(nullptr);
}

TEST(RoomStatsLines, TextsOfBothTables) {
  // The bitrate is cut off and not rounded, so 31.9 is shown as 31. The jitter keeps its digits.
  lk::TrackStats audio{"A", lk::TrackKind::Audio, 31.9,
                       Value(ValueMap{{"mimeType", "audio/opus"},
                                      {"clockRate", 48000},
                                      {"channels", 2},
                                      {"payloadType", 111},
                                      {"jitter", 0.0125},
                                      {"packetsLost", 0},
                                      {"packetsReceived", 1500}})};
  EXPECT_EQ(calls::audioStatsLines(audio),
            (calls::StatsLines{{"audio rx", "31 kpbs"},
                               {"audio codec", "audio/opus, 48000hz, 2ch, pt: 111"},
                               {"audio jitter", "0.0125 s"},
                               {"audio packets lost", "0"},
                               {"audio packets received", "1500"}}));
  // Shows how odd values print: a key that is absent, as for the decoder, and one that is null, as
  // for the dropped frames, both give "null", and 299.0 loses its fraction.
  lk::TrackStats video{"V", lk::TrackKind::Video, 812.4,
                       Value(ValueMap{{"mimeType", "video/VP8"},
                                      {"clockRate", 90000},
                                      {"payloadType", 96},
                                      {"frameWidth", 640},
                                      {"frameHeight", 480},
                                      {"framesPerSecond", 30},
                                      {"jitter", 0.004},
                                      {"framesReceived", 300},
                                      {"framesDecoded", 299.0},
                                      {"framesDropped", Value()}})};
  EXPECT_EQ(calls::videoStatsLines(video),
            (calls::StatsLines{{"video rx", "812 kpbs"},
                               {"video codec", "video/VP8, 90000hz, pt: 96"},
                               {"video size", "640x480 30.0fps"},
                               {"video jitter", "0.004 s"},
                               {"video decoder", "null"},
                               {"video frames received", "300"},
                               {"video frames decoded", "299"},
                               {"video frames dropped", "null"}}));
  // The whole map is replaced, so both frame sizes are now missing. The rate has at least one
  // decimal, 30 giving "30.0", but keeps more when it has them, as 29.97 does.
  video.stats = Value(ValueMap{{"framesPerSecond", 29.97}});
  EXPECT_EQ(calls::videoStatsLines(video)[2].second, "nullxnull 29.97fps");
}

TEST_F(RoomTilesTest, OverlayFillsLinesAndStaysWhileItsParticipantKeepsTheFocus) {
  hand_.local({"me", "我"});
  Person a{"a", "小红", {pub("A", "audio"), pub("V1", "video"), pub("V2", "video")}};
  Person b{"b", "小蓝", {pub("B", "audio")}};
  hand_.join(a);
  hand_.join(b);
  auto& area = show();
  area.toggleFocus(area.tiles()[0]);
  settle();
  calls::ParticipantTile* tile = area.tileWidget(0);
  ASSERT_NE(tile->statsButton(), nullptr);
  tile->statsButton()->clicked();
  settle();
  calls::ParticipantStatsOverlay* overlay = tile->overlay();
  ASSERT_NE(overlay, nullptr);
  // Tracks of both kinds are followed. This set decides which events count, which is why the one
  // for B below leaves no line.
  EXPECT_EQ(overlay->followedTracks(), (std::set<std::string>{"A", "V1", "V2"}));
  // Two video tracks write into one set of lines; the latest event shows.
  hand_.stats("V1", "video", 100, {{"frameWidth", 640}, {"frameHeight", 360}});
  hand_.stats("V2", "video", 200, {{"frameWidth", 320}, {"frameHeight", 180}});
  hand_.stats("B", "audio", 50, {});  // another participant's
  settle();
  // The 8 video lines alone: the audio group does not appear until its first event, and then adds
  // 5 lines from index 8 on, behind the video.
  ASSERT_EQ(overlay->lines().size(), 8u);
  EXPECT_EQ(overlay->lines()[0], (std::pair<std::string, std::string>{"video rx", "200 kpbs"}));
  EXPECT_EQ(overlay->lines()[2].second, "320x180 nullfps");
  hand_.stats("A", "audio", 31.9, {});
  settle();
  ASSERT_EQ(overlay->lines().size(), 13u);
  EXPECT_EQ(overlay->lines()[8], (std::pair<std::string, std::string>{"audio rx", "31 kpbs"}));

  // Rebuilds (a speaking change) keep it open with its lines.
  b.speaking = true;
  b.level = 0.8;
  b.spokeAt = 9000;
  hand_.update(b);
  settle();
  // b now speaks and takes the first place, so a's widget has moved to index 1. From here on the
  // test uses the kept `tile` pointer, not the index.
  ASSERT_EQ(area.tiles()[0].identity(), "b");
  EXPECT_EQ(tile->overlay(), overlay);
  EXPECT_EQ(overlay->lines().size(), 13u);
  EXPECT_TRUE(tile->showStats());

  // The focus moves: it closes and is freed.
  {
    uitest::FreedWatch watch(*overlay);
    // Index 0 is b after the reordering, so this moves the focus away from a instead of releasing
    // it.
    area.toggleFocus(area.tiles()[0]);  // b
    settle();
    EXPECT_EQ(tile->overlay(), nullptr);
    EXPECT_TRUE(watch.freed());
  }
  // Open on b, then b leaves: closed with the tile.
  calls::ParticipantTile* bTile = area.tileWidget(0);
  bTile->statsButton()->clicked();
  settle();
  ASSERT_NE(bTile->overlay(), nullptr);
  // Both watches are set before b leaves, since neither pointer can be followed afterwards.
  uitest::FreedWatch overlayWatch(*bTile->overlay());
  uitest::FreedWatch tileWatch(*bTile);
  hand_.leave(b);
  settle();
  EXPECT_TRUE(overlayWatch.freed());
  EXPECT_TRUE(tileWatch.freed());
  EXPECT_FALSE(area.focusedTile());
  // Focusing a again starts with the overlay closed.
  area.toggleFocus(area.tiles()[0]);
  settle();
  EXPECT_FALSE(area.tileWidget(0)->showStats());
}

// Both the served pictures and the pixel check pick from here with the member's number / 2 % 4, so
// the two must change together. Members with even numbers have pictures: 0, 2, 4, 6 take the four
// colours in turn, and 8 starts over.
constexpr ui::Argb kAvatarColours[] = {0xFF5B8DEF, 0xFFE57373, 0xFF81C784, 0xFFFFB74D};

// Pictures to look at: grids of 1, 5 and 12 with a speaker, the focus view and full screen,
// in both palettes.
TEST_F(RoomTilesTest, Snapshots) {
  hand_.local({"me", "我", {pub("LA", "audio")}, {{"avatarUrl", ""}}, false, 0, 0, 1, "excellent"});
  auto& area = show(1400, 700);
  // Settles after each change of palette so that the picture shows the new colours. It ends on the
  // dark palette, which the test puts back to light at its end.
  auto shoot = [&](const std::string& name) {
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      settle();
      const bool dark = mode == ui::ChatThemeMode::dark;
      uitest::writeSnapshot(area, "calls/room_" + name + (dark ? "_dark" : "_light"),
                            dark ? 0xFF121212 : 0xFFFFFFFF);
    }
  };
  const char* qualities[] = {"excellent", "good", "poor", "unknown"};
  std::vector<std::pair<int, std::string>> shots{{1, "grid_1"}, {5, "grid_5"}, {12, "grid_12"}};
  int joined = 0;
  for (const auto& [tiles, name] : shots) {
    // The user takes one place, so 1, 5 and 12 tiles need 0, 4 and 11 members. `joined` carries
    // over, and each shot adds the missing ones to those already there.
    for (; joined + 1 < tiles; ++joined) {
      ValueMap attributes;
      if (joined % 2 == 0) {
        const std::string path = "avatars/" + std::to_string(joined) + ".png";
        images_.serve(path, uitest::pngBytes(64, 64, kAvatarColours[joined / 2 % 4]));
        attributes["avatarUrl"] = images_.url(path);
      }
      // Member 1 is the sole speaker and therefore leads the tiles from the second shot on. The
      // others carry the same level but do not speak.
      hand_.join({"p" + std::to_string(joined),
                  "成员" + std::to_string(joined),
                  {pub("A" + std::to_string(joined), "audio")},
                  attributes,
                  joined == 1,
                  0.5,
                  joined == 1 ? 9000 : 0,
                  1000 + joined,
                  qualities[joined % 4]});
    }
    settle();
    // Every served picture is drawn before the shot.
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      uitest::settle();
      // Steps by two because members with odd numbers have no picture to wait for.
      for (int i = 0; i < joined; i += 2) {
        calls::ParticipantTile* t = tileOf("p" + std::to_string(i));
        if (uitest::pixelAt(t->view(), 8, 8, 0xFFFFFFFF) != kAvatarColours[i / 2 % 4]) return false;
      }
      return true;
    })) << name;
    shoot(name);
  }
  area.toggleFocus(area.tiles()[0]);
  settle();
  area.tileWidget(0)->statsButton()->clicked();
  // The focused tile is member 1, whose audio track has the sid "A1"; statistics for another sid
  // would leave the overlay without lines.
  hand_.stats("A1", "audio", 31.9,
              {{"mimeType", "audio/opus"},
               {"clockRate", 48000},
               {"channels", 2},
               {"payloadType", 111},
               {"jitter", 0.002},
               {"packetsLost", 0},
               {"packetsReceived", 420}});
  settle();
  shoot("focus");
  area.showFullScreen(area.tiles()[0]);
  settle();
  shoot("full_screen");
  uitest::usePalette(ui::ChatThemeMode::light);
  EXPECT_TRUE(area.fullScreenView().get_visible());
}

TEST(RoomParticipantTileKit, AScreenShareHasNoSpeakingBorder) {
  uitest::TestWindow win(300, 300);
  auto* tile = Gtk::make_managed<ui::RoomParticipantTile>();
  tile->setModel({.name = "小红", .speaking = true, .isScreenShare = true});
  win.setContent(*tile);
  const int middle = tile->get_allocated_height() / 2;
  EXPECT_FALSE(tile->bordered());
  EXPECT_NE(uitest::pixelAt(*tile, 1, middle, 0xFF000000) | 0xFF000000,
            ui::palette().primary | 0xFF000000);
  // `setModel()` is given a whole new model, so `isScreenShare` returns to its default while the
  // speaking flag stays set. The border can then be put down to that one difference.
  tile->setModel({.name = "小红", .speaking = true});
  win.settle();
  EXPECT_EQ(uitest::pixelAt(*tile, 1, middle, 0xFF000000) | 0xFF000000,
            ui::palette().primary | 0xFF000000);
}

TEST(RoomTileBuild, AnUnknownKindIsAProgrammingError) {
  uitest::initGtkmm();
  lk::Room room;
  RoomTile tile;
  tile.kind = calls::ParticipantKind::Unknown;
  // Caught by hand because the message is checked as well as the type. `ADD_FAILURE()` is reached
  // just when the call returns normally.
  try {
    calls::buildParticipantTile(room, tile, false);
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Unknown participant type");
  }
}

}  // namespace
