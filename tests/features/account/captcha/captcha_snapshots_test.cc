// Draws the captcha dialog of each kind, mid-action, into the build tree's
// snapshots/account folder, and checks that the knob or marks show the primary colour.
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/async/sleep.h"
#include "features/account/views/captcha_views.h"
#include "tests/features/account/captcha/captcha_test_env.h"

namespace {

using standin::CaptchaKind;

class CaptchaSnapshots : public captchatest::CaptchaEnv {
 protected:
  // Opens a dialog of `kind`, lets `act` move things, writes the window and returns the
  // open view.
  template <class View>
  View* shoot(CaptchaKind kind, const char* name, const std::function<void(View&)>& act) {
    captcha_->setKind(kind);
    auto verify = [](account::CaptchaAnswer) -> core::Task<bool> { return neverAnswer(); };
    (void)account::showCaptchaDialog(*page_, verify);
    auto* view = shownView<View>();
    if (!view) return nullptr;
    act(*view);
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(), std::string("account/") + name,
                          ui::palette().background);
    return view;
  }

  static core::Task<bool> neverAnswer() {
    co_await core::sleepFor(std::chrono::hours(1));
    co_return false;
  }

  static bool isPrimary(ui::Argb c) {
    const ui::Argb p = ui::palette().primary;
    auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    return near((c >> 16) & 0xFF, (p >> 16) & 0xFF) && near((c >> 8) & 0xFF, (p >> 8) & 0xFF) &&
           near(c & 0xFF, p & 0xFF);
  }
};

TEST_F(CaptchaSnapshots, Click) {
  auto* view = shoot<account::ClickCaptchaView>(CaptchaKind::click, "captcha_click", [&](auto& v) {
    const auto& points = captcha_->last().points;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      uitest::clickAt(v.picture(), points[i].first, points[i].second);
    }
  });
  ASSERT_NE(view, nullptr);
  const auto& first = captcha_->last().points[0];
  // The mark's border is 2 wide; 8 from its centre is inside the filled circle, off the digit.
  EXPECT_TRUE(isPrimary(uitest::pixelAt(view->picture(), first.first - 8, first.second, 0)));
}

TEST_F(CaptchaSnapshots, Slide) {
  auto* view = shoot<account::SlideCaptchaView>(CaptchaKind::slide, "captcha_slide", [](auto& v) {
    GdkWindow* w = v.track().get_window()->gobj();
    captchatest::sendPointer(w, GDK_BUTTON_PRESS, 25, 21);
    captchatest::sendPointer(w, GDK_MOTION_NOTIFY, 95, 21);
  });
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->offset(), 70);
  // The hint starts right of the knob's resting place and ends inside the track.
  EXPECT_GE(view->hintSpan().left, 50);
  EXPECT_LE(view->hintSpan().right, view->track().get_allocated_width());
  EXPECT_TRUE(isPrimary(uitest::pixelAt(view->track(), 75, 8, 0)));
}

TEST_F(CaptchaSnapshots, Drag) {
  auto* view = shoot<account::DragCaptchaView>(CaptchaKind::drag, "captcha_drag", [](auto&) {});
  ASSERT_NE(view, nullptr);
  EXPECT_NE(uitest::findLabel(*view, "把拼图块拖到缺口处完成验证"), nullptr);
}

TEST_F(CaptchaSnapshots, Rotate) {
  auto* view =
      shoot<account::RotateCaptchaView>(CaptchaKind::rotate, "captcha_rotate", [](auto& v) {
        GdkWindow* w = v.track().get_window()->gobj();
        captchatest::sendPointer(w, GDK_BUTTON_PRESS, 21, 21);
        captchatest::sendPointer(w, GDK_MOTION_NOTIFY, 60, 21);
      });
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(isPrimary(uitest::pixelAt(view->track(), 39 + 21, 6, 0)));
  // The long hint is not hidden under the 42 px knob at rest, nor cut at the track's end.
  EXPECT_GE(view->hintSpan().left, 42);
  EXPECT_LE(view->hintSpan().right, 200);
  EXPECT_GT(view->hintSpan().right - view->hintSpan().left, 100) << "drawn, not ellipsized away";
}

}  // namespace
