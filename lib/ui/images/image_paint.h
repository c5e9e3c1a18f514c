// How a picture is fitted into a box and painted.
#pragma once

#include <cairo.h>

namespace ui {

enum class BoxFit { fill, contain, cover, fitWidth, fitHeight, none, scaleDown };
enum class FilterQuality { low, medium, high };

struct FittedRect {
  double x = 0, y = 0, width = 0, height = 0;  // where the whole picture lands
};

// The picture's rectangle for a box of boxW x boxH, centred.
FittedRect fitRect(BoxFit fit, double imageW, double imageH, double boxW, double boxH);

// Paints `surface` (imageW x imageH pixels) fitted into the box at the origin, clipped to
// the box, with `opacity`.
void paintFitted(cairo_t* cr, cairo_surface_t* surface, int imageW, int imageH, double boxW,
                 double boxH, BoxFit fit, FilterQuality quality, double opacity);

}  // namespace ui
