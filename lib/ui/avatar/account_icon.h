// The account-circle icon: a filled circle with a head and shoulders cut out, in a theme
// colour. The fallback of avatars whose picture cannot be shown.
#pragma once

#include <gtkmm/drawingarea.h>

namespace ui {

class AccountCircleIcon : public Gtk::DrawingArea {
 public:
  explicit AccountCircleIcon(int size);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

}  // namespace ui
