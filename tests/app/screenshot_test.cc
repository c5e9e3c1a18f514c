// Writes pictures of the home frame in light and dark to <build>/screenshots for people to
// look at, and checks the few pixels that say the theme reached the screen.
#include <glib/gstdio.h>

#include "app/neighbours/bot_forward.h"
#include "app/neighbours/friend_requests.h"
#include "app/root/root_app.h"
#include "tests/app/home_test_env.h"
#include "ui/theme/theme_mode.h"

namespace {

constexpr int kWidth = 1040;
constexpr int kHeight = 720;

std::string screenshotDir() {
  const char* bin = g_getenv("LARKBAY_BIN_DIR");
  std::string dir = std::string(bin ? bin : ".") + "/../screenshots";
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

ui::Argb pixelAt(const Glib::RefPtr<Gdk::Pixbuf>& pb, int x, int y) {
  const guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * pb->get_n_channels();
  return 0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2];
}

class ScreenshotTest : public apptest::HomeTest {};

TEST_F(ScreenshotTest, HomeFrameLightAndDark) {
  core::sessionToken = "token";
  answerRequestCount(3);
  container_->get(app::botForwardConfigProvider)->set({nullptr, true, ""});
  connection_->set("连接中");

  Gtk::OffscreenWindow window;
  window.set_size_request(kWidth, kHeight);
  auto* root = Gtk::manage(new app::RootApp(*container_));
  window.add(*root);
  window.show_all();
  auto count = container_->get(app::friendRequestCountProvider);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return count->state() == 3; }));

  // The picture shows the end of the theme's colour transition, not a frame of it.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto shoot = [&](const std::string& name) {
    testsupport::drainLoop();
    auto pb = window.get_pixbuf();
    EXPECT_TRUE(pb);
    if (!pb) return pb;
    EXPECT_EQ(pb->get_width(), kWidth);
    pb->save(screenshotDir() + "/" + name, "png");
    return pb;
  };

  auto light = shoot("home_frame_light.png");

  auto mode = container_->get(ui::themeModeProvider);
  mode->setMode(ui::ChatThemeMode::dark);
  auto dark = shoot("home_frame_dark.png");
  ASSERT_TRUE(light && dark);
  // The rail's surface and the page background in each set.
  EXPECT_EQ(pixelAt(light, 30, kHeight / 2), ui::lightPalette().surface);
  EXPECT_EQ(pixelAt(dark, 30, kHeight / 2), ui::darkPalette().surface);
  EXPECT_EQ(pixelAt(light, kWidth - 20, 20), ui::lightPalette().background);
  EXPECT_EQ(pixelAt(dark, kWidth - 20, 20), ui::darkPalette().background);
  mode->setMode(ui::ChatThemeMode::light);
}

}  // namespace
