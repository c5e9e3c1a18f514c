// Whether the window gets a header bar: everywhere except on an X11 screen whose window
// manager is not GNOME Shell.
#pragma once

#include <gtk/gtk.h>

inline constexpr const char* kHeaderBarWindowManager = "GNOME Shell";

gboolean runner_use_header_bar(gboolean is_x11_screen, const gchar* wm_name);
gboolean runner_use_header_bar_for_screen(GdkScreen* screen);
