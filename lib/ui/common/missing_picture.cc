#include "ui/common/missing_picture.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/theme/palette.h"

namespace ui {

void paintMissingPictureMark(Gtk::Widget& widget, cairo_t* cr) {
  const int scale = std::max(1, widget.get_scale_factor());
  GtkIconTheme* theme = gtk_icon_theme_get_for_screen(widget.get_screen()->gobj());
  GtkIconInfo* info = gtk_icon_theme_lookup_icon_for_scale(
      theme, kMissingPictureIcon, kMissingPictureMarkSize, scale, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (!info) return;
  const Argb c = palette().textSecondary;
  const GdkRGBA fg{redOf(c), greenOf(c), blueOf(c), alphaOf(c)};
  GdkPixbuf* pixbuf =
      gtk_icon_info_load_symbolic(info, &fg, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_object_unref(info);
  if (!pixbuf) return;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
  g_object_unref(pixbuf);
  const double side = static_cast<double>(cairo_image_surface_get_width(surface)) / scale;
  const double x = (widget.get_allocated_width() - side) / 2.0;
  const double y = (widget.get_allocated_height() - side) / 2.0;
  cairo_save(cr);
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

}  // namespace ui
