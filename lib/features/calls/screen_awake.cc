/*
 * Holds off the session's idle state through a single GTK inhibit cookie kept for the whole
 * process, where 0 means none is held.
 */
#include "features/calls/screen_awake.h"

#include <gtk/gtk.h>

#include "app/root/navigator.h"

namespace calls {
namespace {

constexpr char kAwakeReason[] = "通话中";

guint gCookie = 0;
bool gAwake = false;

GtkApplication* application() {
  return GTK_IS_APPLICATION(g_application_get_default())
             ? GTK_APPLICATION(g_application_get_default())
             : nullptr;
}

}  // namespace

void keepScreenAwake() {
  gAwake = true;
  GtkApplication* app = application();
  // A second inhibit would overwrite the cookie, and the first could then no longer be released.
  if (!app || gCookie) return;
  GtkWindow* window = nullptr;
  if (auto* nav = app::navigator(); nav && nav->window()) window = nav->window()->gobj();
  gCookie = gtk_application_inhibit(app, window, GTK_APPLICATION_INHIBIT_IDLE, kAwakeReason);
}

void allowScreenSleep() {
  gAwake = false;
  GtkApplication* app = application();
  if (app && gCookie) gtk_application_uninhibit(app, gCookie);
  gCookie = 0;
}

bool screenKeptAwake() { return gAwake; }

}  // namespace calls
