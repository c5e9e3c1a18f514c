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
  uitest::FreedWatch toastGone(*toast);
  clock.advance(2s);
  testsupport::drainLoop();
  EXPECT_TRUE(overlay->toastTexts().empty());
  EXPECT_TRUE(toastGone.freed());

  auto* content = Gtk::make_managed<Gtk::Box>();
  auto* close = Gtk::make_managed<Gtk::Button>("关闭");
  close->signal_clicked().connect([overlay] { overlay->removeNotification("net"); });
  content->add(*close);
  overlay->showNotification("net", content, 0ms);
  uitest::settle();
  uitest::FreedWatch contentGone(*content);
  uitest::clickAt(*close, close->get_allocated_width() / 2, close->get_allocated_height() / 2);
  testsupport::drainLoop();
  EXPECT_FALSE(overlay->hasNotification("net"));
  EXPECT_TRUE(contentGone.freed());
}

}  // namespace
