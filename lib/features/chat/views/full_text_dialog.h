// The whole text of a message whose bubble shows it cut: a dialog with the text in a
// scrolled, selectable view. Opens at once over the window of `context`. Main loop only.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace chat {

inline constexpr char kFullTextTitle[] = "全文";

void showFullTextDialog(Gtk::Widget& context, const std::string& text);

}  // namespace chat
