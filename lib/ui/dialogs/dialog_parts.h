// Two small parts of dialogs and sheets.
#pragma once

#include <gtkmm/box.h>

#include <functional>

#include "ui/common/tap_area.h"

namespace ui {

// A 32 by 32 rounded tile with the close icon; a tap anywhere on it calls onTap.
class CloseChip : public TapArea {
 public:
  explicit CloseChip(std::function<void()> onTap);
};

// A 1 by 16 vertical line in the border colour.
class VerticalRule : public Gtk::Box {
 public:
  VerticalRule();
};

}  // namespace ui
