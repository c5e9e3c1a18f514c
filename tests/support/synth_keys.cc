/*
 * Simulates key strokes by handing GTK a press and a release event directly, so they are handled
 * before the call returns. Both entry points look the key up in the display's keymap and pass it
 * to deliver.
 */
#include "tests/support/synth_keys.h"

#include <gtk/gtk.h>

#include <initializer_list>

namespace testsupport {

namespace {

// The first keymap entry of `keyval`, if any.
bool keymapEntry(GdkDisplay* display, guint keyval, GdkKeymapKey* out) {
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  const bool found =
      gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
      n > 0;
  if (found) *out = keys[0];
  g_free(keys);
  return found;
}

void deliver(GdkWindow* window, guint keyval, guint state, guint16 keycode) {
  GdkDisplay* display = gdk_window_get_display(window);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    // gdk_event_free drops a window reference, so the event needs its own.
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

}  // namespace

void pressKey(GdkWindow* window, guint keyval, guint state) {
  GdkKeymapKey key{};
  const bool found = keymapEntry(gdk_window_get_display(window), keyval, &key);
  // A keyval missing from the keymap is still delivered, with keycode 0.
  deliver(window, keyval, state, found ? static_cast<guint16>(key.keycode) : 0);
}

void typeCharacter(GdkWindow* window, gunichar c) {
  const guint keyval = gdk_unicode_to_keyval(c);
  GdkKeymapKey key{};
  if (!keymapEntry(gdk_window_get_display(window), keyval, &key)) {
    deliver(window, keyval, 0, 0);
    return;
  }
  // Level 1 is usually the shifted one, so "A" arrives with Shift held, as from a real keyboard.
  deliver(window, keyval, key.level == 1 ? GDK_SHIFT_MASK : 0, static_cast<guint16>(key.keycode));
}

}  // namespace testsupport
