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
