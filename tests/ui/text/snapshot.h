// Draws a widget onto an image surface and writes it as a PNG into the build tree's
// screenshots/ folder, for a person to look at.
#pragma once

#include <cairo.h>
#include <glib.h>
#include <gtkmm/offscreenwindow.h>

#include <string>

#include "tests/ui/text/gtkmm_ready.h"

namespace testsupport {

inline std::string screenshotPath(const std::string& name) {
  const char* bin = g_getenv("LARKBAY_BIN_DIR");
  std::string dir = std::string(bin ? bin : ".") + "/../screenshots";
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir + "/" + name + ".png";
}

// Lays `widget` out at `width` (height: its natural height, or `height` when > 0) in an
// offscreen window over `background` and writes the PNG. Returns the path.
inline std::string snapshot(Gtk::Widget& widget, const std::string& name, int width,
                            int height = -1, double r = 1, double g = 1, double b = 1) {
  // A selectable label that takes the first focus would otherwise show all its text selected.
  g_object_set(gtk_settings_get_default(), "gtk-label-select-on-focus", FALSE, nullptr);
  Gtk::OffscreenWindow window;
  window.set_size_request(width, height);
  window.add(widget);
  window.show_all();
  for (int i = 0; i < 3; ++i) {
    drainLoop();
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  }
  drainLoop();
  const int w = window.get_allocated_width();
  const int h = window.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr);
  cairo_destroy(cr);
  const std::string path = screenshotPath(name);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  window.remove();
  return path;
}

}  // namespace testsupport
