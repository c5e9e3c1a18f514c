// The platform file chooser driven like a user: without a portal, the native chooser shows a
// GtkFileChooserDialog of this process.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include <string>

#include "tests/support/loop.h"

namespace testsupport {

// The chooser dialog on screen, or null.
inline GtkWidget* visibleFileChooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_WIDGET(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// Waits for the chooser, picks `path` in it (the dialog reads the folder asynchronously),
// accepts and waits until it is gone. False when no chooser came or the file could not be
// picked.
inline bool chooseInFileChooser(const std::string& path) {
  if (!runLoopUntil([] { return visibleFileChooser() != nullptr; })) return false;
  GtkWidget* chooser = visibleFileChooser();
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), path.c_str());
  const bool picked = runLoopUntil([&] {
    gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool ready = chosen && path == chosen;
    g_free(chosen);
    return ready;
  });
  if (!picked) return false;
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  runLoopUntil([] { return visibleFileChooser() == nullptr; });
  return true;
}

// Cancels a chooser a test left open.
inline void cancelFileChooser() {
  if (GtkWidget* chooser = visibleFileChooser()) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  }
}

}  // namespace testsupport
