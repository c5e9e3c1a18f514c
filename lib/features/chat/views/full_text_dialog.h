// The whole text of a message whose bubble shows it cut: a dialog with the text in a
// scrolled, selectable view. Opens at once over the window of `context`. Main loop only.
#pragma once

#include <gtkmm/textbuffer.h>

#include <string>

namespace Gtk {
class Widget;
}

namespace chat {

inline constexpr char kFullTextTitle[] = "全文";

void showFullTextDialog(Gtk::Widget& context, const std::string& text);

// Puts `text` into the dialog's buffer. A paragraph longer than a couple of thousand
// characters becomes several lines joined by hidden line breaks, so the view lays it out in
// pieces; the visible text (what is selected and copied) is `text` itself.
void fillWholeText(const Glib::RefPtr<Gtk::TextBuffer>& buffer, const std::string& text);

}  // namespace chat
