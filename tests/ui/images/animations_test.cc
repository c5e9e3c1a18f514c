#include <gtest/gtest.h>

#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/images/app_lifecycle.h"
#include "ui/images/small_animations.h"

namespace {

using namespace std::chrono_literals;

TEST(PlayingIndicator, BarsFollowTheValue) {
  struct Case {
    double a, h0, h1, h2;
  } cases[] = {{0, 0, 3, 8}, {4, 4, 5, 4}, {8, 8, 7, 0}, {10, 10, 8, 2}};
  for (const Case& c : cases) {
    double h[3];
    ui::PlayingIndicator::barHeights(c.a, h);
    EXPECT_DOUBLE_EQ(h[0], c.h0);
    EXPECT_DOUBLE_EQ(h[1], c.h1);
    EXPECT_DOUBLE_EQ(h[2], c.h2);
  }
}

TEST(PlayingIndicator, RunsBackAndForthAndStopsInTheBackground) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  uitest::initGtkmm();
  core::ScopedManualClock clock;
  ui::appLifecycle().set(ui::AppLifecycleState::resumed);
  ui::PlayingIndicator indicator;
  EXPECT_TRUE(indicator.running());
  EXPECT_DOUBLE_EQ(indicator.value(), 0);
  clock.advance(400ms);
  EXPECT_NEAR(indicator.value(), 5, 1e-9);
  clock.advance(400ms);
  EXPECT_NEAR(indicator.value(), 10, 1e-9);
  clock.advance(200ms);
  EXPECT_NEAR(indicator.value(), 7.5, 1e-9);  // on its way back

  ui::appLifecycle().set(ui::AppLifecycleState::inactive);
  EXPECT_FALSE(indicator.running());
  clock.advance(300ms);
  EXPECT_NEAR(indicator.value(), 7.5, 1e-9);
  ui::appLifecycle().set(ui::AppLifecycleState::resumed);
  EXPECT_TRUE(indicator.running());
  clock.advance(100ms);
  EXPECT_NEAR(indicator.value(), 8.75, 1e-9);  // continues upwards from where it stopped
}

TEST(ShimmerSweep, SweepsOnceFromMinusPointTwoToOnePointTwo) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  uitest::initGtkmm();
  core::ScopedManualClock clock;
  ui::ShimmerSweep sweep;
  EXPECT_NEAR(sweep.value(), -0.2, 1e-9);
  clock.advance(1s);
  EXPECT_NEAR(sweep.value(), 0.5, 1e-9);
  clock.advance(5s);
  EXPECT_NEAR(sweep.value(), 1.2, 1e-9);
  struct Case {
    double v;
    bool visible;
  } cases[] = {{-0.2, false}, {-0.1, false}, {-0.05, true}, {0.5, true},
               {1.05, true},  {1.1, false},  {1.2, false}};
  for (const Case& c : cases) EXPECT_EQ(ui::ShimmerSweep::visibleAt(c.v), c.visible) << c.v;
}

}  // namespace
