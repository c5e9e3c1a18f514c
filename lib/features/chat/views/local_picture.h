// The picture of a file of this device, for the addresses chat::mediaSourceOf (message_media.h)
// lets a message name, and the box a picture that cannot be shown leaves behind.
//
//   Gtk::Widget* w = chat::localPicture("/home/u/a.png", 180, -1, false);
#pragma once

#include <gdkmm/pixbuf.h>

#include <string>

namespace Gtk {
class Widget;
}

namespace chat {

// Files above this are not read (no picture the composer sends is this large).
inline constexpr long kMaxLocalPictureBytes = 64L * 1024 * 1024;

// The decoded file, scaled to fit maxWidth x maxHeight (-1: that side is free) keeping its
// proportions; larger pictures shrink, smaller ones grow only with `enlarge`. Null unless the
// path is a regular file of at most kMaxLocalPictureBytes that decodes: it is opened without
// blocking, so a pipe or a device never stalls the loop.
Glib::RefPtr<Gdk::Pixbuf> readLocalPicture(const std::string& path, int maxWidth, int maxHeight,
                                           bool enlarge);

// An empty box (style class "picture-failed"), as a failed download leaves.
Gtk::Widget* failedPictureBox();

// readLocalPicture as a managed image, or failedPictureBox() when it gives nothing.
Gtk::Widget* localPicture(const std::string& path, int maxWidth, int maxHeight, bool enlarge);

}  // namespace chat
