// The screen source picker over the real engine on an X display with a window manager: it
// lists this display's screen and two windows of the test with their thumbnails, and a
// window that closes leaves the list at the next update.
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "features/calls/screen_source_picker.h"
#include "features/calls/screen_source_tile.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/colour_window.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/controls/tab_bar.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using namespace std::chrono_literals;
using calls::ScreenSourcePicker;

std::vector<std::string> namesWithPictures(ScreenSourcePicker& picker, int tab) {
  std::vector<std::string> out;
  for (auto* t : picker.tiles(tab)) {
    if (t->picture()) out.push_back(t->nameLabel().get_text());
  }
  return out;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ScreenSourcePickerOnX11, ListsThisDisplaysScreenAndWindowsWithThumbnails) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  auto messenger = engine::Messenger::create();
  plugins::WebRtcPlugin plugin(messenger);
  core::setPlatformMessenger(messenger);
  core::ScopedManualClock clock;
  uitest::TestWindow win(1040, 720);
  auto* page = Gtk::make_managed<Gtk::Box>();
  win.setContent(*page);
  testsupport::ColourWindow orange("共享测试 橙", 1, 0.5, 0);
  auto teal = std::make_unique<testsupport::ColourWindow>("共享测试 青", 0, 0.6, 0.6);

  auto route = calls::openScreenSourcePicker(*page, {}, {});
  uitest::settle();
  auto* picker =
      dynamic_cast<ScreenSourcePicker*>(uitest::findWidget(*route->content(), [](Gtk::Widget& w) {
        return dynamic_cast<ScreenSourcePicker*>(&w) != nullptr;
      }));
  ASSERT_NE(picker, nullptr);
  clock.advance(100ms);
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return has(namesWithPictures(*picker, 0), "屏幕 1"); }));
  uitest::settle();
  uitest::writeSnapshot(*route->content(), "calls/screen_source_picker_x11_screens", 0xFFFFFFFF);

  uitest::clickMiddle(picker->tabs().tabButton(1));
  clock.advance(300ms);
  // The window manager lists the windows once it mapped them; the 3-second updates bring
  // what the first answer missed.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const auto names = namesWithPictures(*picker, 1);
    if (has(names, "共享测试 橙") && has(names, "共享测试 青")) return true;
    clock.advance(calls::kPickerUpdateInterval);
    return false;
  }));
  uitest::settle();
  uitest::writeSnapshot(*route->content(), "calls/screen_source_picker_x11_windows", 0xFFFFFFFF);

  teal.reset();
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    clock.advance(calls::kPickerUpdateInterval);
    testsupport::drainLoop();
    std::vector<std::string> names;
    for (auto* t : picker->tiles(1)) names.push_back(t->nameLabel().get_text());
    return !has(names, "共享测试 青") && has(names, "共享测试 橙");
  }));
  route->pop();
  testsupport::drainLoop();
  EXPECT_EQ(clock.pendingTimers(), 0u);
  core::setPlatformMessenger(nullptr);
}

}  // namespace
