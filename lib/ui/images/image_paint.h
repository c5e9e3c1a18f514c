// How a picture is fitted into a box and painted.
#pragma once

#include <cairo.h>

#include <memory>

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

// paintFitted for a picture drawn again and again at one size (avatars in a scrolling list):
// the fitted picture is kept at the box's pixel size, so a draw copies pixels instead of
// filtering the whole picture down again. It is kept only for small boxes drawn unscaled at
// whole pixels; anything else is painted directly.
class FittedPaintCache {
 public:
  void paint(cairo_t* cr, const std::shared_ptr<cairo_surface_t>& surface, int imageW, int imageH,
             int boxW, int boxH, BoxFit fit, FilterQuality quality, double opacity,
             int deviceScale);
  void clear();

 private:
  std::shared_ptr<cairo_surface_t> source_;
  std::shared_ptr<cairo_surface_t> fitted_;
  int boxW_ = 0;
  int boxH_ = 0;
  int scale_ = 0;
  BoxFit fit_ = BoxFit::fill;
  FilterQuality quality_ = FilterQuality::low;
};

}  // namespace ui
