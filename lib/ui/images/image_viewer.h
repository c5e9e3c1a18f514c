// The full-window image viewer: the picture fitted into the window over a dark backdrop,
// with a close chip; Escape or a tap on the backdrop closes it.
#pragma once

#include <memory>
#include <string>

#include "ui/dialogs/dialog_host.h"

namespace ui {

inline constexpr Argb kViewerBackdrop = 0xF0000000;

std::shared_ptr<DialogRoute> showImageViewer(Gtk::Widget& context, const std::string& url);

}  // namespace ui
