#include "runner/title_style.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

gboolean runner_use_header_bar(gboolean is_x11_screen, const gchar* wm_name) {
  if (!is_x11_screen) return TRUE;
  return g_strcmp0(wm_name, kHeaderBarWindowManager) == 0;
}

gboolean runner_use_header_bar_for_screen(GdkScreen* screen) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SCREEN(screen)) {
    return runner_use_header_bar(TRUE, gdk_x11_screen_get_window_manager_name(screen));
  }
#endif
  return runner_use_header_bar(FALSE, nullptr);
}

void runner_set_up_title(GtkWindow* window, gboolean use_header_bar, const gchar* title) {
  gtk_window_set_title(window, title);
  if (!use_header_bar) return;
  GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
  gtk_widget_show(GTK_WIDGET(header_bar));
  gtk_header_bar_set_title(header_bar, title);
  gtk_header_bar_set_show_close_button(header_bar, TRUE);
  gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
}
