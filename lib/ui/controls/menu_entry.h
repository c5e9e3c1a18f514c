// MenuEntry: a clickable row of the side menus: an optional 16 by 16 icon, the title and a
// chevron; highlighted while the pointer is over it (a tap does not change that).
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "ui/common/tap_area.h"

namespace ui {

class MenuEntry : public TapArea {
 public:
  MenuEntry(const std::string& title, std::function<void()> onTap, Gtk::Widget* icon = nullptr);

  Gtk::Box& row() { return row_; }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
};

}  // namespace ui
