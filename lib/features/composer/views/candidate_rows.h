// What the two candidate popups (instructions and mentions) do alike with their rows.
#pragma once

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace composer {

// Only the row at `selected` carries the "highlighted" class.
inline void highlightCandidateRow(const std::vector<Gtk::Widget*>& rows, int selected) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto style = rows[i]->get_style_context();
    if (static_cast<int>(i) == selected) {
      style->add_class("highlighted");
    } else {
      style->remove_class("highlighted");
    }
  }
}

// Scrolls to `offset`, never past the list's end.
inline void scrollCandidatesTo(Gtk::ScrolledWindow& scroll, int offset) {
  auto adj = scroll.get_vadjustment();
  adj->set_value(std::min<double>(offset, adj->get_upper() - adj->get_page_size()));
}

}  // namespace composer
