// Whether the window gets a header bar: everywhere except on an X11 screen whose window
// manager is not GNOME Shell.
#pragma once

#include <gtk/gtk.h>

inline constexpr const char* kHeaderBarWindowManager = "GNOME Shell";

gboolean runner_use_header_bar(gboolean is_x11_screen, const gchar* wm_name);
gboolean runner_use_header_bar_for_screen(GdkScreen* screen);

// Names the window `title` with a header bar showing it and a close button, or with a plain
// title. The window's own title is set either way: window lists and task switchers read it,
// not the header bar.
void runner_set_up_title(GtkWindow* window, gboolean use_header_bar, const gchar* title);
