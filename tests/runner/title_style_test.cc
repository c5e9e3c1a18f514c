#include "runner/title_style.h"

#include <gtest/gtest.h>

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

}  // namespace
