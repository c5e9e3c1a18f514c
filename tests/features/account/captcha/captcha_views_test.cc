// The captcha views on their own: the limits of each pointer action.
#include "features/account/views/captcha_views.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>

#include <optional>

#include "tests/features/account/captcha/captcha_test_env.h"

namespace {

using account::CaptchaAnswer;
using account::CaptchaData;
using account::CaptchaType;
using captchatest::dragOn;

// A view is shown by itself in a 400 by 400 window and its submit callback appends to submitted_,
// so a test reads the answers without a dialog or a service behind them.
class CaptchaViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so window_ stays null; the test body does not run after a
    // skip, which is why show() needs no check.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    window_ = std::make_unique<uitest::TestWindow>(400, 400);
  }

  template <class View>
  View* show(CaptchaData data) {
    // The view is managed, so its container takes over its lifetime; use the returned pointer only
    // while that content is in the window. The callback holds the fixture, which outlives the
    // window.
    auto* view = Gtk::make_managed<View>(
        std::move(data), [this](CaptchaAnswer a) { submitted_.push_back(std::move(a)); });
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->pack_start(*view, false, false);
    window_->setContent(*box);
    return view;
  }

  static void press(Gtk::Button& b) {
    uitest::clickAt(b, b.get_allocated_width() / 2, b.get_allocated_height() / 2);
  }

  std::unique_ptr<uitest::TestWindow> window_;
  std::vector<CaptchaAnswer> submitted_;
};

CaptchaData clickData(double w, double h, int dots) {
  CaptchaData d;
  d.type = CaptchaType::click;
  d.id = "k";
  d.masterSize = {w, h};
  d.dotCount = dots;
  return d;
}

TEST_F(CaptchaViewsTest, ClickKeepsTheNewestPointsAndClampsToThePicture) {
  auto* view = show<account::ClickCaptchaView>(clickData(300, 150, 5));
  EXPECT_FALSE(view->undoButton().get_sensitive());
  EXPECT_FALSE(view->confirmButton().get_sensitive());
  // The taps land at x 10, 50, 90, 130, 170 and 210. With a limit of five the point at 10 goes,
  // which leaves 50 in front.
  for (int i = 0; i < 6; ++i) uitest::clickAt(view->picture(), 10 + 40 * i, 20);
  // The sixth tap dropped the first; still five of five.
  ASSERT_EQ(view->points().size(), 5u);
  EXPECT_EQ(view->points().front().first, 50);
  EXPECT_EQ(view->counterText(), "5/5");
  EXPECT_TRUE(view->confirmButton().get_sensitive());
  // Undo takes the newest point, x 210, and not the oldest: the submitted list still starts at 50.
  // Four points are one too few, so confirming is blocked until the edge tap makes five.
  press(view->undoButton());
  EXPECT_EQ(view->counterText(), "4/5");
  EXPECT_FALSE(view->confirmButton().get_sensitive());
  // A tap on the right and bottom edge is the last pixel, never the full size.
  uitest::clickAt(view->picture(), 300, 150);
  EXPECT_EQ(view->points().back(), std::make_pair(299.0, 149.0));
  press(view->confirmButton());
  ASSERT_EQ(submitted_.size(), 1u);
  EXPECT_EQ(submitted_[0].points.back(), (account::CaptchaPoint{299, 149}));
  EXPECT_EQ(submitted_[0].points.front(), (account::CaptchaPoint{50, 20}));
}

TEST_F(CaptchaViewsTest, ClickOnAScaledPictureMapsBackToTheMaster) {
  auto* view = show<account::ClickCaptchaView>(clickData(600, 300, 2));
  // The 600 wide master is drawn at 300, so a widget coordinate counts double: 100.25 becomes
  // 200.5, and 300 becomes 600, which is held at 599.
  ASSERT_EQ(view->picture().get_allocated_width(), 300);
  uitest::clickAt(view->picture(), 100.25, 50);
  uitest::clickAt(view->picture(), 300, 150);
  ASSERT_EQ(view->points().size(), 2u);
  EXPECT_EQ(view->points()[0], std::make_pair(200.5, 100.0));
  EXPECT_EQ(view->points()[1], std::make_pair(599.0, 299.0));
  press(view->confirmButton());
  ASSERT_EQ(submitted_.size(), 1u);
  // points() keeps the fraction and the rounding shows up in the submitted answer. Rounding half
  // to even would give 200 here instead of 201.
  EXPECT_EQ(submitted_[0].points[0], (account::CaptchaPoint{201, 100}));  // half away from zero
}

TEST_F(CaptchaViewsTest, ClickWithoutCharactersConfirmsAnEmptyList) {
  auto* view = show<account::ClickCaptchaView>(clickData(300, 150, 0));
  EXPECT_EQ(view->counterText(), "0/0");
  // Zero points out of zero is already complete, so the button is enabled before any tap.
  ASSERT_TRUE(view->confirmButton().get_sensitive());
  press(view->confirmButton());
  ASSERT_EQ(submitted_.size(), 1u);
  EXPECT_TRUE(submitted_[0].points.empty());
  EXPECT_EQ(submitted_[0].type, CaptchaType::click);
}

TEST_F(CaptchaViewsTest, RotateAngleStaysWithinAFullTurn) {
  CaptchaData d;
  d.type = CaptchaType::rotate;
  d.masterSize = {200, 200};
  auto* view = show<account::RotateCaptchaView>(d);
  dragOn(view->track(), 21, 21, 79, 0);
  // The knob's left edge travels from 0 to 158, and that range maps onto 0 to 360 degrees: 79 is
  // half the way, hence 180.
  EXPECT_DOUBLE_EQ(view->angle(), 79 / 158.0 * 360);
  EXPECT_DOUBLE_EQ(view->knobLeft(), 79);
  // The knob stays where a drag left it, so this press at 100 and the one at 190 follow it to 79
  // and 158. The long distances overshoot both ends to show the clamping.
  dragOn(view->track(), 100, 21, 500, 0);
  EXPECT_DOUBLE_EQ(view->angle(), 360);
  EXPECT_DOUBLE_EQ(view->knobLeft(), 158);
  dragOn(view->track(), 190, 21, -900, 0);
  EXPECT_DOUBLE_EQ(view->angle(), 0);
  ASSERT_EQ(submitted_.size(), 3u);
  EXPECT_EQ(submitted_[0].angle, 180);
  EXPECT_EQ(submitted_[1].angle, 360);
  EXPECT_EQ(submitted_[2].angle, 0);
}

TEST_F(CaptchaViewsTest, SlideTileWiderThanThePictureKeepsTheKnobAtZero) {
  CaptchaData d;
  d.type = CaptchaType::slide;
  d.masterSize = {300, 150};
  // 300 minus 400 is negative, so the tile has no room to move. The offset must stay at 0, and
  // releasing still submits an answer.
  d.tileSize = account::CaptchaSize{400, 400};
  auto* view = show<account::SlideCaptchaView>(d);
  dragOn(view->track(), 25, 21, 120, 0);
  EXPECT_EQ(view->offset(), 0);
  ASSERT_EQ(submitted_.size(), 1u);
  EXPECT_EQ(submitted_[0].x, 0);

  // Without a tile size the tile is a fifth of the width: the knob stops at 240.
  d.tileSize.reset();
  // submitted_ runs on across both views, so this one's answer has index 1. A fifth of 300 is 60,
  // and 300 minus 60 gives the 240.
  view = show<account::SlideCaptchaView>(d);
  dragOn(view->track(), 25, 21, 1000, 0);
  EXPECT_EQ(view->offset(), 240);
  ASSERT_EQ(submitted_.size(), 2u);
  EXPECT_EQ(submitted_[1].x, 240);
}

TEST_F(CaptchaViewsTest, DragMovesOnlyWhenPressedOnTheTileAndStaysInside) {
  CaptchaData d;
  d.type = CaptchaType::drag;
  d.id = "g";
  d.masterSize = {300, 150};
  d.tileSize = account::CaptchaSize{50, 40};
  d.tileX = 10;
  d.tileY = 20;
  auto* view = show<account::DragCaptchaView>(d);
  // The tile covers x 10 to 60 and y 20 to 60, so a press at 200, 100 misses it; such a drag
  // neither moves the tile nor submits.
  dragOn(view->picture(), 200, 100, -50, -50);  // beside the tile
  EXPECT_EQ(view->tileX(), 10);
  EXPECT_TRUE(submitted_.empty());
  // This press is inside the tile. The far limits are the picture less the tile: 300 - 50 = 250
  // and 150 - 40 = 110.
  dragOn(view->picture(), 30, 30, 500, 500);
  EXPECT_EQ(view->tileX(), 250);
  EXPECT_EQ(view->tileY(), 110);
  ASSERT_EQ(submitted_.size(), 1u);
  EXPECT_EQ(submitted_[0].x, 250);
  EXPECT_EQ(submitted_[0].y, 110);
  EXPECT_EQ(submitted_[0].id, "g");
}

}  // namespace
