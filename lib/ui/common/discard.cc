#include "ui/common/discard.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>

namespace ui {

namespace {

// Deletes `widget` after this loop turn, unless something destroyed it first; the reference
// keeps its GTK object valid until then, so the check needs no pointer to the wrapper.
void deleteLater(Gtk::Widget& widget) {
  GObject* object = G_OBJECT(widget.gobj());
  g_object_ref(object);
  Glib::signal_idle().connect_once([object] {
    delete dynamic_cast<Gtk::Widget*>(Glib::ObjectBase::_get_current_wrapper(object));
    g_object_unref(object);
  });
}

}  // namespace

void discardChildren(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) discardChild(container, *child);
}

void discardChild(Gtk::Container& container, Gtk::Widget& child) {
  container.remove(child);
  deleteLater(child);
}

}  // namespace ui
