/*
 * Builds avatar widgets in a real window, feeds them pictures from a test image environment and
 * checks what reaches the screen and the host. A test serves its bytes first, adds the widget to
 * the fixture's row, runs the loop until the picture is shown or failed, then reads sizes, pixels
 * and recorded requests. Where a picture's exact colour matters, a manual clock carries the
 * fade-in to its end. The palette, the GIF setting and the asset directory variable outlive a
 * widget, so whatever changes one must put it back.
 */
#include "ui/avatar/avatar.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/avatar/account_icon.h"
#include "ui/avatar/badged_avatar.h"
#include "ui/avatar/vip_badge.h"
#include "ui/common/clip_frame.h"
#include "ui/images/gif_image.h"
#include "ui/images/network_image_view.h"

namespace {

// What an avatar with an empty address must request; the picture is served and its requests are
// looked up under this same path.
constexpr const char* kDefaultAvatarPath = "FpUbWjatCCCAaU-MYq0xCzhbD1B0";

// Widgets added during one test stay side by side in the row until TearDown, so earlier ones are
// still alive, and may have made requests, when later ones are checked.
class Avatars : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before anything is created. GoogleTest still runs TearDown afterwards, where
    // resetting the empty pointers does nothing.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    env_ = std::make_unique<uitest::ImageEnv>();
    win_ = std::make_unique<uitest::TestWindow>(400, 300);
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // Keeps the row at its natural height; otherwise it would fill the window and offer its
    // children 300 pixels of height instead of their own.
    row_->set_valign(Gtk::ALIGN_START);
    win_->setContent(*row_);
  }
  void TearDown() override {
    // Restored here as well as in the test that sets it, so a failed ASSERT there cannot leave it
    // on for the next test.
    ui::setGifAvatarStatic(false);
    // The window goes before the image environment, so the views are not left running without the
    // environment that serves them.
    win_.reset();
    env_.reset();
  }
  // Packed without expand or fill, so the width a test reads is the one the widget asked for.
  // Returns the widget once the loop has settled, ready for size and pixel checks.
  Gtk::Widget* add(Gtk::Widget* w) {
    row_->pack_start(*w, false, false);
    row_->show_all();
    uitest::settle();
    return w;
  }
  // The cast of a failed search gives null, so a null result means the tree under `w` holds no
  // such view.
  static ui::NetworkImageView* imageIn(Gtk::Widget& w) {
    return dynamic_cast<ui::NetworkImageView*>(uitest::findWidget(
        w, [](Gtk::Widget& x) { return dynamic_cast<ui::NetworkImageView*>(&x) != nullptr; }));
  }
  // Failure ends the wait as well as success, so a test that needs the picture must check for it.
  // The ASSERT leaves only this helper: after a timeout the calling test goes on.
  static void waitStill(ui::NetworkImageView& v) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      auto p = v.still()->phase();
      return p == ui::CachedNetworkImage::Phase::shown ||
             p == ui::CachedNetworkImage::Phase::failed;
    }));
    uitest::settle();
  }

  std::unique_ptr<uitest::ImageEnv> env_;
  std::unique_ptr<uitest::TestWindow> win_;
  // A managed widget, owned by its container: not to be used once `win_` is reset.
  Gtk::Box* row_ = nullptr;
};

TEST_F(Avatars, AnEmptyAddressAsksForTheDefaultAvatarThumbnail) {
  core::ScopedManualClock clock;
  env_->serve(kDefaultAvatarPath, uitest::pngBytes(200, 200, 0xFF22C55E));
  auto* avatar = add(ui::buildAvatar("", 40));
  auto* frame = dynamic_cast<ui::ClipFrame*>(avatar);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->shape(), ui::ClipFrame::Shape::circle);
  EXPECT_EQ(avatar->get_allocated_width(), 40);
  EXPECT_EQ(avatar->get_allocated_height(), 40);
  waitStill(*imageIn(*avatar));
  clock.advance(std::chrono::seconds(1));  // the fade-in is over
  auto requests = env_->requestsTo(kDefaultAvatarPath);
  ASSERT_EQ(requests.size(), 1u);
  // The thumbnail is twice the drawn size: 40 gives w/80 and h/80, with the slashes escaped as
  // %2F.
  EXPECT_EQ(requests[0].query, "imageView2%2F2%2Fw%2F80%2Fh%2F80");
  EXPECT_EQ(requests[0].header("referer"), uitest::kWebOrigin);
  // Clipped to the circle: the corner stays clear, the centre is the picture.
  EXPECT_EQ(uitest::pixelAt(*avatar, 1, 1, 0) >> 24, 0u);
  // An exact match needs the picture fully opaque, which is why the clock was moved past the fade
  // first.
  EXPECT_EQ(uitest::pixelAt(*avatar, 20, 20, 0), 0xFF22C55Eu);

  // A given thumbnail size replaces twice the drawn size.
  auto* sized = add(ui::buildAvatar("", 40, {.thumbWidth = 64, .thumbHeight = 64}));
  waitStill(*imageIn(*sized));
  // The first avatar's request for 80 is recorded under the same path, so only the latest one is
  // compared.
  EXPECT_EQ(env_->requestsTo(kDefaultAvatarPath).back().query, "imageView2%2F2%2Fw%2F64%2Fh%2F64");
}

TEST_F(Avatars, AFailedPictureShowsTheAccountIconInsideTheClip) {
  // Nothing is served under this name, so the wait ends in the failed phase.
  auto* avatar = add(ui::buildAvatar(env_->url("missing.png"), 36));
  waitStill(*imageIn(*avatar));
  auto* icon = uitest::findWidget(
      *avatar, [](Gtk::Widget& w) { return dynamic_cast<ui::AccountCircleIcon*>(&w) != nullptr; });
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->get_allocated_width(), 36);
  // The point lies about 14 pixels above the centre of a circle of radius 18, so it is inside the
  // clip.
  EXPECT_EQ(uitest::pixelAt(*avatar, 18, 4, 0), ui::palette().textHint);  // the disc
  EXPECT_EQ(uitest::pixelAt(*avatar, 0, 0, 0) >> 24, 0u);

  auto* rounded = add(ui::buildAvatarImage(env_->url("missing2.png"), 48, 8));
  waitStill(*imageIn(*rounded));
  EXPECT_EQ(dynamic_cast<ui::ClipFrame*>(rounded)->shape(), ui::ClipFrame::Shape::rounded);
  EXPECT_EQ(rounded->get_allocated_width(), 48);
}

// Small frames are masked by their shape, large ones clipped to it: both leave the corners
// clear and the inside whole.
TEST_F(Avatars, ClipFramesKeepTheirShapeAtEverySize) {
  struct Case {
    int side;
    ui::ClipFrame::Shape shape;
  };
  const Case cases[] = {{40, ui::ClipFrame::Shape::circle},
                        {40, ui::ClipFrame::Shape::rounded},
                        {200, ui::ClipFrame::Shape::circle},
                        {200, ui::ClipFrame::Shape::rounded}};
  for (const Case& c : cases) {
    auto* frame = Gtk::make_managed<ui::ClipFrame>(c.side, c.side, c.shape, 8);
    auto* fill = Gtk::make_managed<Gtk::DrawingArea>();
    // Paints the whole child red, so a clear pixel can only come from the frame's clipping.
    fill->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
      cr->set_source_rgb(1, 0, 0);
      cr->paint();
      return true;
    });
    frame->add(*fill);
    add(frame);
    const int mid = c.side / 2;
    const std::string name = std::to_string(c.side) +
                             (c.shape == ui::ClipFrame::Shape::circle ? " circle" : " rounded");
    EXPECT_EQ(uitest::pixelAt(*frame, 0, 0, 0) >> 24, 0u) << name;
    EXPECT_EQ(uitest::pixelAt(*frame, c.side - 1, c.side - 1, 0) >> 24, 0u) << name;
    EXPECT_EQ(uitest::pixelAt(*frame, mid, mid, 0), 0xFFFF0000u) << name;
    // Row 1 rather than 0: on a 40 pixel circle, pixel (20, 1) reaches at most about 19.03 from
    // the centre and is wholly inside, while one in row 0 reaches 20.02 and would be blended at
    // the edge.
    EXPECT_EQ(uitest::pixelAt(*frame, mid, 1, 0), 0xFFFF0000u) << name;
    EXPECT_EQ(uitest::pixelAt(*frame, 1, mid, 0), 0xFFFF0000u) << name;
  }
}

// A host that is slow (or never answers) must not leave an empty grey disc: the account
// icon shows until the picture is there.
TEST_F(Avatars, APictureStillLoadingShowsTheAccountIcon) {
  constexpr int kSlowMs = 3000;
  env_->serve("slow.png", uitest::pngBytes(80, 80, 0xFF22C55E), "image/png", kSlowMs);
  auto* avatar = add(ui::buildAvatar(env_->url("slow.png"), 36));
  auto* view = imageIn(*avatar);
  ASSERT_NE(view, nullptr);
  // Proves the icon found below belongs to a load in progress, not to a failed one. The test never
  // waits for the 3 second reply.
  ASSERT_EQ(view->still()->phase(), ui::CachedNetworkImage::Phase::loading);
  EXPECT_NE(uitest::findWidget(
                *avatar,
                [](Gtk::Widget& w) { return dynamic_cast<ui::AccountCircleIcon*>(&w) != nullptr; }),
            nullptr);
  auto* badged = add(ui::buildBadgedAvatar(env_->url("slow.png"), true, {.count = 3}));
  EXPECT_NE(uitest::findWidget(
                *badged,
                [](Gtk::Widget& w) { return dynamic_cast<ui::AccountCircleIcon*>(&w) != nullptr; }),
            nullptr);
}

// Zero or less gives a dot, 1 to 99 the number, anything above "99+", and `show` false hides the
// badge whatever the count.
TEST_F(Avatars, BadgeForms) {
  struct Case {
    bool show;
    int count;
    ui::BadgedAvatar::Badge badge;
    const char* text;
  } cases[] = {
      {true, 0, ui::BadgedAvatar::Badge::dot, ""},
      {true, -3, ui::BadgedAvatar::Badge::dot, ""},
      {true, 7, ui::BadgedAvatar::Badge::pill, "7"},
      {true, 99, ui::BadgedAvatar::Badge::pill, "99"},
      {true, 100, ui::BadgedAvatar::Badge::pill, "99+"},
      {false, 5, ui::BadgedAvatar::Badge::none, ""},
  };
  for (const Case& c : cases) {
    auto* w = add(ui::buildBadgedAvatar("", c.show, {.count = c.count}));
    auto* b = dynamic_cast<ui::BadgedAvatar*>(w);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->badge(), c.badge) << c.count;
    EXPECT_EQ(b->text(), c.text) << c.count;
    EXPECT_EQ(w->get_allocated_width(), 42);
    double x, y, bw, bh;
    if (c.badge == ui::BadgedAvatar::Badge::dot) {
      b->badgeRect(x, y, bw, bh);
      EXPECT_EQ(bw, 12);
      EXPECT_EQ(x + bw, 42);  // on the box's right edge
      EXPECT_EQ(y, 0);
      // The dot spans x 30 to 42, so 36 is its middle column.
      EXPECT_EQ(uitest::pixelAt(*w, 36, 6, 0), ui::kBadgeRed);
    } else if (c.badge == ui::BadgedAvatar::Badge::pill) {
      b->badgeRect(x, y, bw, bh);
      // Only a lower bound, as the width may depend on the text.
      EXPECT_GE(bw, 18);
      EXPECT_GE(bh, 18);
      EXPECT_EQ(x + bw, 46);  // 4 pixels past the right edge
    }
  }
}

// Each step starts from the badge the last one left: pill to pill, pill to dot, dot to none, and
// after the loop none back to dot. The child pointer must stay the same, which shows that the
// picture was not rebuilt.
TEST_F(Avatars, ARecycledAvatarChangesItsBadgeOnTheSamePicture) {
  auto* w = add(ui::buildBadgedAvatar("", false));
  auto* b = dynamic_cast<ui::BadgedAvatar*>(w);
  ASSERT_NE(b, nullptr);
  Gtk::Widget* picture = b->get_child();
  struct Step {
    bool show;
    int count;
    ui::BadgedAvatar::Badge badge;
    const char* text;
  } steps[] = {
      {true, 5, ui::BadgedAvatar::Badge::pill, "5"},
      {true, 120, ui::BadgedAvatar::Badge::pill, "99+"},
      {true, 0, ui::BadgedAvatar::Badge::dot, ""},
      {false, 3, ui::BadgedAvatar::Badge::none, ""},
  };
  for (const Step& step : steps) {
    b->setBadge(step.show, step.count);
    uitest::settle();
    EXPECT_EQ(b->badge(), step.badge) << step.count;
    EXPECT_EQ(b->text(), step.text) << step.count;
    EXPECT_EQ(b->get_child(), picture);
  }
  // The dot is drawn where a fresh avatar draws it.
  b->setBadge(true, 0);
  uitest::settle();
  EXPECT_EQ(uitest::pixelAt(*w, 36, 6, 0), ui::kBadgeRed);
}

TEST_F(Avatars, TheGifPreferenceIsReadWhenBuilt) {
  env_->serve("a.gif", uitest::fixture("two_frames.gif"), "image/gif");
  ui::setGifAvatarStatic(true);
  auto* still = add(ui::buildAvatar(env_->url("a.gif"), 40));
  // Switched off before the second avatar is built and while the first still exists: the first
  // must stay still, since only the value at building time counts.
  ui::setGifAvatarStatic(false);
  auto* moving = add(ui::buildAvatar(env_->url("a.gif"), 40));
  auto* s = imageIn(*still)->gif();
  auto* m = imageIn(*moving)->gif();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return s->image().phase() == ui::CachedNetworkImage::Phase::shown &&
           m->image().phase() == ui::CachedNetworkImage::Phase::shown;
  }));
  std::vector<std::string> queries;
  for (const auto& r : env_->requestsTo("a.gif")) queries.push_back(r.query);
  // The two requests may arrive in either order. Sorted, the plain query comes first because it is
  // a prefix of the one ending in /format/png.
  std::sort(queries.begin(), queries.end());
  EXPECT_EQ(queries, (std::vector<std::string>{"imageView2%2F2%2Fw%2F80%2Fh%2F80",
                                               "imageView2%2F2%2Fw%2F80%2Fh%2F80/format/png"}));
  EXPECT_FALSE(s->image().animating());
  EXPECT_TRUE(m->image().animating());
}

TEST_F(Avatars, VipBadgeDrawsItsAssetAndCallsOnTap) {
  testsupport::TempDir assets;
  g_mkdir_with_parents(assets.file("images/dashboard").c_str(), 0755);
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // badge reads it. Only the "on" picture is written; the "off" badge is checked by asset name
  // alone.
  std::ofstream(assets.file("images/dashboard/vip_on.png"), std::ios::binary)
      << uitest::pngBytes(50, 28, 0xFFF59E0B);
  setenv("LARKBAY_ASSET_DIR", assets.path().c_str(), 1);
  // The tap callback refers to this local while the badge lives on in the row until TearDown, so
  // taps belong inside this test body.
  int taps = 0;
  auto* on = dynamic_cast<ui::VipBadge*>(add(ui::buildVipBadge(
      true, [&] { ++taps; }, 12)));
  auto* off = dynamic_cast<ui::VipBadge*>(add(ui::buildVipBadge(
      false, [] {}, 12)));
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->asset(), "images/dashboard/vip_on.png");
  EXPECT_EQ(off->asset(), "images/dashboard/vip_off.png");
  EXPECT_EQ(on->get_allocated_width(), 25);
  EXPECT_EQ(on->get_allocated_height(), 14);
  EXPECT_EQ(uitest::pixelAt(*on, 12, 7, 0), 0xFFF59E0Bu);  // filled with the picture
  uitest::clickAt(*on, 5, 5);
  EXPECT_EQ(taps, 1);
  unsetenv("LARKBAY_ASSET_DIR");
}

// Renders one strip per palette: a loaded picture, a failed one, a rounded one from a source that
// is not square, then the dot, "7" and "99+" badges.
TEST_F(Avatars, Snapshots) {
  env_->serve("u1.png", uitest::pngBytes(160, 160, 0xFF8B5CF6));
  env_->serve("u2.png", uitest::pngBytes(160, 100, 0xFF3B82F6));
  for (auto [mode, name] :
       {std::pair{ui::ChatThemeMode::light, "light"}, std::pair{ui::ChatThemeMode::dark, "dark"}}) {
    // Set before the strip is built, so that widgets reading colours at construction get the right
    // palette.
    uitest::usePalette(mode);
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    strip->set_border_width(12);
    strip->pack_start(*ui::buildAvatar(env_->url("u1.png"), 40), false, false);
    strip->pack_start(*ui::buildAvatar(env_->url("missing.png"), 40), false, false);
    strip->pack_start(*ui::buildAvatarImage(env_->url("u2.png"), 48, 10), false, false);
    strip->pack_start(*ui::buildBadgedAvatar(env_->url("u1.png"), true, {.count = 0}), false,
                      false);
    strip->pack_start(*ui::buildBadgedAvatar(env_->url("u1.png"), true, {.count = 7}), false,
                      false);
    strip->pack_start(*ui::buildBadgedAvatar(env_->url("u2.png"), true, {.count = 120}), false,
                      false);
    // In place before the strip enters the window, so its fades run on this clock and the advance
    // below can finish them.
    core::ScopedManualClock clock;
    win_->setContent(*strip);
    auto images = std::vector<ui::NetworkImageView*>();
    // The predicate collects views and never reports a match, which keeps the search going through
    // the whole tree.
    uitest::findWidget(*strip, [&](Gtk::Widget& w) {
      if (auto* v = dynamic_cast<ui::NetworkImageView*>(&w)) images.push_back(v);
      return false;
    });
    // One view for each of the six avatars packed above; change both together.
    ASSERT_EQ(images.size(), 6u);
    for (auto* v : images) waitStill(*v);
    clock.advance(std::chrono::seconds(1));  // fades over
    uitest::settle();
    uitest::writeSnapshot(*strip, std::string("avatar/avatars_") + name, ui::palette().surface);
  }
  // The palette is shared by the process, so tests that run later would otherwise draw in dark
  // colours.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
