// Icons of the navigation rail: an SVG or PNG asset drawn at a logical size and tinted
// with one colour (its alpha times the colour's alpha), at the screen's scale.
#pragma once

#include <gtkmm.h>

#include <string>

#include "ui/theme/palette.h"

namespace app {

// A cairo surface with the device scale set, ready for Gtk::Image; null if the file
// cannot be read.
Cairo::RefPtr<Cairo::Surface> tintedIcon(const std::string& assetPath, int logicalSize,
                                         ui::Argb color, int scale);

// The asset at its own colours.
Cairo::RefPtr<Cairo::Surface> plainIcon(const std::string& assetPath, int logicalSize, int scale);

}  // namespace app
