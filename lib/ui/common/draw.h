// Cairo helpers for the kit's hand-painted parts; colours are palette ARGB values.
#pragma once

#include <cairo.h>

#include "ui/theme/palette.h"

namespace ui {

// `c` with its alpha multiplied by `opacity` (0..1).
Argb withOpacity(Argb c, double opacity);

// Each channel `t` (0..1) of the way from `from` to `to`, rounded.
Argb mixArgb(Argb from, Argb to, double t);

void setSourceArgb(cairo_t* cr, Argb c, double opacity = 1.0);

// A rectangle with four corners rounded by `radius` (clamped to half the shorter side).
void roundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double radius);

// A soft shadow under the rounded rectangle: `blur` pixels of fading colour, offset down by
// `dy`. Approximated by nested translucent outlines, which is enough for small blurs.
void paintShadow(cairo_t* cr, double x, double y, double w, double h, double radius, Argb color,
                 double blur, double dy);

}  // namespace ui
