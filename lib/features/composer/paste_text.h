// Plain text from the desktop clipboard into a text buffer: Ctrl+V in the message edit
// dialog, which takes text only (files and image data on the clipboard are left alone).
#pragma once

#include <glibmm/refptr.h>

#include <string>
#include <vector>

namespace Gtk {
class TextBuffer;
}

namespace composer {

// The clipboard targets read as plain text, in the order tried; the first one the
// clipboard offers is used.
const std::vector<std::string>& plainTextTargets();

// Reads the clipboard's plain text and, when there is some, puts it in place of the
// buffer's selection (at the caret without one), the caret after it. The text arrives
// asynchronously; nothing happens when the clipboard has no text. Main loop only.
void pasteClipboardText(const Glib::RefPtr<Gtk::TextBuffer>& buffer);

// Gives the message edit dialog its paste.
void installPasteText();

}  // namespace composer
