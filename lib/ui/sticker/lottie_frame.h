// One frame of a Lottie animation drawn by rlottie into a cairo image surface, for the
// views that play one (animated stickers, the kit's own animations).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>

namespace rlottie {
class Animation;
}

namespace ui {

using LottieSurface = std::shared_ptr<cairo_surface_t>;

// Renders `frame` at width x height logical pixels and device `scale` into `surface`, made
// again when it is missing or of another size.
void renderLottieFrame(rlottie::Animation& animation, std::size_t frame, int width, int height,
                       int scale, LottieSurface& surface);

// Paints `surface` centred in a box of boxWidth x boxHeight.
void paintLottieFrame(cairo_t* cr, const LottieSurface& surface, int boxWidth, int boxHeight);

}  // namespace ui
