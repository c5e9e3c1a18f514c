// CanvasElementPainter: draws the elements of a CanvasSpec onto a cairo context in list
// order, each in its own save/restore, with the colours of parseCanvasColor (black where a
// drawing colour gives none). It draws no background: the view around it does. Cairo and
// Pango only, no widgets.
//
//   agent_cards::CanvasElementPainter painter(spec);
//   if (painter.shouldRepaint(previous)) painter.paint(cr);
//
// Bot data is bounded before it reaches cairo (whose error state is sticky): an element
// with a coordinate, size, radius or angle outside ±kCanvasMaxCoordinate is skipped, line
// widths, point and font sizes are clamped, at most kCanvasMaxPoints points are drawn per
// canvas and a text is cut at kCanvasMaxTextBytes.
//
// The elements are read once, at the first paint: numbers with their defaults, colours,
// and each shape's passes (fill, outline).
//
// On an image surface clipped to at most one rectangle (a cached picture, a benchmark's
// surface), a long run of shapes is drawn in bands of rows by several threads when its
// work is worth it, each band into its own rows with the shapes that reach them, in list
// order. Where the surface is ARGB32 without rotation or dashes, a shape that stands at
// several places a whole number of device pixels apart is drawn once by cairo into a
// coverage stamp, and each copy is composited with cairo's own blending. Cairo cuts a shape
// at a band's edge a shade differently, so a shape across one goes as a stamp, or no band
// ends within it: the pixels are those of cairo's drawing element by element. Texts, and
// drawing onto other surfaces, stay on the caller's thread.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <string>

#include "features/agent_cards/canvas_spec.h"

namespace agent_cards {

inline constexpr double kCanvasMaxSide = 4096;
inline constexpr double kCanvasMaxCoordinate = 100000;
inline constexpr std::size_t kCanvasMaxPoints = 100000;
inline constexpr double kCanvasMaxLineWidth = 512;
inline constexpr double kCanvasMinFontSize = 1;
inline constexpr double kCanvasMaxFontSize = 512;
inline constexpr std::size_t kCanvasMaxTextBytes = 10000;
// Degrees to radians with this value of pi, as the data's authors expect.
inline constexpr double kCanvasPi = 3.14159;

// A canvas side as drawn: 0 .. kCanvasMaxSide (0 for anything not finite).
double canvasSide(double side);
// 700 for "bold", the listed weight for "100" .. "900", else 400.
int canvasFontWeight(const std::optional<std::string>& weight);
// The laid-out text of a text element (its font, size, weight and colour), for `cr`; the
// caller unrefs it.
PangoLayout* createCanvasTextLayout(cairo_t* cr, const CanvasElement& element);

class CanvasElementPainter {
 public:
  explicit CanvasElementPainter(std::shared_ptr<const CanvasSpec> spec);

  // Draws the elements; the area outside the canvas is not clipped.
  void paint(cairo_t* cr) const;
  // Whether this painter draws anything else than `previous` did.
  bool shouldRepaint(const CanvasElementPainter& previous) const;
  const CanvasSpec& spec() const { return *spec_; }

 private:
  struct Plan;

  std::shared_ptr<const CanvasSpec> spec_;
  std::shared_ptr<Plan> plan_;  // worked out from the canvas definition at the first paint
};

}  // namespace agent_cards
