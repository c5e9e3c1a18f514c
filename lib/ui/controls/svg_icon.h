// SVG icons painted in one colour: the drawing's shape (its alpha) filled with the colour,
// whatever colours the file uses.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "ui/theme/palette.h"

namespace ui {

// The icon rendered at size x size device pixels (kept per file and size); null when the
// file cannot be read as SVG.
std::shared_ptr<cairo_surface_t> svgIconMask(const std::string& path, int size);

// Paints the icon at (x, y), size x size logical pixels, in `color`.
void paintSvgIcon(cairo_t* cr, const std::string& path, double x, double y, int size, int scale,
                  Argb color);

}  // namespace ui
