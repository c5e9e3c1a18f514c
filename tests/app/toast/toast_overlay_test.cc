// The toast overlay lets go of what it took down: an expired toast and a notification
// closed from a button of its own content are really destroyed.
#include "app/toast/toast_overlay.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/support/freed_watch.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace std::chrono_literals;

// Runs the overlay inside a small test window and checks what becomes of the widgets handed to it:
// whether taking one down really destroys it, and whether a notification costs the content any
// room. Both tests skip without a display. Each one shows something, lets the window settle so
// that sizes and positions exist, and then reads the widgets or their allocations.
TEST(ToastOverlay, FreesExpiredToastsAndNotificationsClosedFromTheirOwnButton) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  core::ScopedManualClock clock;
  uitest::TestWindow win(480, 320);
  auto* overlay = Gtk::make_managed<app::ToastOverlay>();
  overlay->add(*Gtk::make_managed<Gtk::Box>());
  win.setContent(*overlay);

  overlay->showToast("已复制", 2s);
  uitest::settle();
  auto* toast = uitest::findLabel(*overlay, "已复制");
  ASSERT_NE(toast, nullptr);
  // The watch is attached while the label is still alive. After the clock moves on, the toast
  // pointer may dangle, so only the watch is asked.
  uitest::FreedWatch toastGone(*toast);
  // Exactly the 2 s the toast was given, so its end is reached without a real wait.
  clock.advance(2s);
  testsupport::drainLoop();
  EXPECT_TRUE(overlay->toastTexts().empty());
  EXPECT_TRUE(toastGone.freed());

  auto* content = Gtk::make_managed<Gtk::Box>();
  auto* close = Gtk::make_managed<Gtk::Button>("关闭");
  // The removal runs inside the click of a button that is part of the removed content, so that
  // button is still emitting its signal when the overlay lets go. The loop is drained before the
  // checks so that a release put off until after the click counts too.
  close->signal_clicked().connect([overlay] { overlay->removeNotification("net"); });
  content->add(*close);
  overlay->showNotification("net", content, 0ms);
  uitest::settle();
  uitest::FreedWatch contentGone(*content);
  // The centre of the button comes from its allocation, which is only meaningful once the window
  // has settled.
  uitest::clickAt(*close, close->get_allocated_width() / 2, close->get_allocated_height() / 2);
  testsupport::drainLoop();
  EXPECT_FALSE(overlay->hasNotification("net"));
  EXPECT_TRUE(contentGone.freed());
}

// The offline banner and the start-up notice must not cover the chat header: a docked
// notification moves the content down by its height, a floating one covers it.
TEST(ToastOverlay, ADockedNotificationMovesTheContentBelowIt) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  constexpr int kWidth = 480, kHeight = 320;
  uitest::TestWindow win(kWidth, kHeight);
  auto* overlay = Gtk::make_managed<app::ToastOverlay>();
  auto* content = Gtk::make_managed<Gtk::Box>();
  auto* header = Gtk::make_managed<Gtk::Button>("聊天标题");
  content->pack_start(*header, Gtk::PACK_SHRINK);
  overlay->add(*content);
  win.setContent(*overlay);
  uitest::settle();
  ASSERT_EQ(content->get_allocation().get_y(), 0);

  overlay->showNotification("float", Gtk::make_managed<Gtk::Label>("浮动"), 0ms);
  uitest::settle();
  EXPECT_EQ(content->get_allocation().get_y(), 0) << "a floating one covers";
  overlay->removeNotification("float");

  overlay->showDockedNotification("dock", Gtk::make_managed<Gtk::Label>("网络未连接"));
  uitest::settle();
  auto* banner = uitest::findLabel(*overlay, "网络未连接");
  ASSERT_NE(banner, nullptr);
  const int dock = overlay->dockHeight();
  EXPECT_GT(dock, 0);
  int bx = 0, by = 0;
  // Gives the top left corner of the banner in overlay coordinates. Adding its height gives its
  // lower edge, which must stay within the strip.
  banner->translate_coordinates(*overlay, 0, 0, bx, by);
  EXPECT_LE(by + banner->get_allocated_height(), dock);
  int hx = 0, hy = 0;
  header->translate_coordinates(*overlay, 0, 0, hx, hy);
  EXPECT_GE(hy, dock) << "the header starts below the strip";
  // The content shrinks as well as moves: a strip of 40 would leave it 280 of the 320, not push
  // its lower end out of the window.
  EXPECT_EQ(content->get_allocated_height(), kHeight - dock);
  uitest::writeSnapshot(*overlay, "toast_docked_notification", 0xFFFFFFFF);

  overlay->removeNotification("dock");
  uitest::settle();
  EXPECT_EQ(overlay->dockHeight(), 0);
  EXPECT_EQ(content->get_allocation().get_y(), 0);
  EXPECT_EQ(content->get_allocated_height(), kHeight);
}

}  // namespace
