// Mouse buttons delivered straight to a widget, and the entries of an open native menu, for
// the tests of right-click menus.
#pragma once

#include <gtkmm/widget.h>

#include <string>
#include <vector>

namespace testsupport {

// A press or release of `button` at (10, 10) in the widget's window, from the mouse.
inline void sendMouseButton(Gtk::Widget& widget, GdkEventType type, guint button, guint state) {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = widget.get_window()->gobj();
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.button = button;
  event->button.x = 10;
  event->button.y = 10;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  event->button.x_root = ox + 10;
  event->button.y_root = oy + 10;
  event->button.state = state;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
}

inline std::vector<GtkWidget*> nativeMenuEntries(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(children);
  return out;
}

inline std::string nativeMenuLabel(GtkWidget* item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return text ? text : "";
}

}  // namespace testsupport
