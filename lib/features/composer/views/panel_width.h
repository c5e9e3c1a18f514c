// The width of the composer's panels over the message list (the candidate popups, the
// chosen-instruction bar): 70 per cent of the window's width less its 66-pixel side rail.
#pragma once

#include <gtkmm/widget.h>

namespace composer {

inline constexpr int kPanelSideRail = 66;
inline constexpr double kPanelWidthShare = 0.7;
inline constexpr int kPanelFallbackWidth = 420;

// From the window of `widget`; the fallback while it has none or no width yet.
inline int instructionPanelWidth(Gtk::Widget& widget) {
  auto* top = widget.get_toplevel();
  if (!top || !top->get_is_toplevel()) return kPanelFallbackWidth;
  const int width =
      static_cast<int>(kPanelWidthShare * (top->get_allocated_width() - kPanelSideRail));
  return width > 0 ? width : kPanelFallbackWidth;
}

}  // namespace composer
