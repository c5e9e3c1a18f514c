#include "tests/support/synth_keys.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace testsupport {

void typeCharacter(GdkWindow* window, gunichar c) {
  const guint keyval = gdk_unicode_to_keyval(c);
  GdkDisplay* display = gdk_window_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  guint16 keycode = 0;
  guint state = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
      n > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
    if (keys[0].level == 1) state = GDK_SHIFT_MASK;
  }
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(window));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.hardware_keycode = keycode;
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
}

}  // namespace testsupport
