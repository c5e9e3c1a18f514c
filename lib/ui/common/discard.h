// Taking managed widgets out of a container for good. gtkmm keeps a managed child alive
// once it is out of its container, signal connections and all, so whoever removes one it
// no longer needs must also delete it. These do both; the deletion waits until this loop
// turn is over, because the removal often runs inside one of the child's own handlers
// (a row's click that rebuilds the list). Main loop only.
#pragma once

namespace Gtk {
class Container;
class Widget;
}  // namespace Gtk

namespace ui {

// Removes every child of `container`; each is deleted once this loop turn is over.
void discardChildren(Gtk::Container& container);

// Removes `child` (a managed child of `container`) and deletes it once this turn is over.
void discardChild(Gtk::Container& container, Gtk::Widget& child);

}  // namespace ui
