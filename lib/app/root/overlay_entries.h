// Overlay entries: widgets over every page of the navigator and under the toasts (the
// floating call window, the room overlays). The layer owns what is inserted; an entry
// keeps its own halign, valign and margins for its place.
//
//   Gtk::Widget* entry = app::insertOverlayEntry(std::make_unique<FloatingCallWindow>(...));
//   app::removeOverlayEntry(entry);   // an entry already removed is left alone
//
// Without the root view inserting does nothing and gives null. Main loop only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

namespace app {

class OverlayEntries : public Gtk::Overlay {
 public:
  OverlayEntries();
  ~OverlayEntries() override;

  Gtk::Widget* insert(std::unique_ptr<Gtk::Widget> entry);
  // The widget is freed on a later turn of the loop, so an entry may remove itself from
  // one of its own handlers.
  void remove(Gtk::Widget* entry);
  bool contains(const Gtk::Widget* entry) const;

 private:
  std::vector<std::unique_ptr<Gtk::Widget>> entries_;
};

Gtk::Widget* insertOverlayEntry(std::unique_ptr<Gtk::Widget> entry);
void removeOverlayEntry(Gtk::Widget* entry);
bool hasOverlayEntry(const Gtk::Widget* entry);

// Frees a widget on a later turn of the loop (after the handler that let it go returns).
void releaseLater(std::unique_ptr<Gtk::Widget> widget);

}  // namespace app
