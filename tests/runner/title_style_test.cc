#include "runner/title_style.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(TitleStyle, HeaderBarUnlessX11UnderAnotherWindowManager) {
  struct Case {
    gboolean x11;
    const char* wm;
    gboolean headerBar;
  } cases[] = {
      {TRUE, "GNOME Shell", TRUE}, {TRUE, "Openbox", FALSE}, {TRUE, "gnome shell", FALSE},
      {TRUE, nullptr, FALSE},      {FALSE, nullptr, TRUE},   {FALSE, "Openbox", TRUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner_use_header_bar(c.x11, c.wm), c.headerBar) << (c.wm ? c.wm : "(none)");
  }
}

// Under GNOME Shell and Wayland the header bar shows the title; the window itself must carry
// it too, or window lists show an unnamed window.
TEST(TitleStyle, TheWindowIsNamedWithOrWithoutAHeaderBar) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  for (const gboolean header : std::array<gboolean, 2>{TRUE, FALSE}) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    runner_set_up_title(GTK_WINDOW(window), header, "larkbay");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "larkbay") << header;
    GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(window));
    EXPECT_EQ(bar != nullptr, header == TRUE);
    if (bar) {
      EXPECT_STREQ(gtk_header_bar_get_title(GTK_HEADER_BAR(bar)), "larkbay");
      EXPECT_TRUE(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)));
    }
    gtk_widget_destroy(window);
  }
}

}  // namespace
