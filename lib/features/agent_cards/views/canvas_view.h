// CanvasView: the drawing item's view, a drawing area of the canvas size (sides clamped to
// 0..4096; a side of 0 or less gives an empty box) in the background colour, painted by a
// CanvasElementPainter over it (a canvas of many elements paints once into a picture that
// later frames show). New properties make a new painter; it
// replaces the old one and draws only when the repaint test says it draws something else.
//
//   auto* view = agent_cards::buildCanvasView(props);
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <memory>

#include "features/agent_cards/canvas_painter.h"
#include "features/agent_cards/views/app_item_view.h"

namespace agent_cards {

class CanvasView : public AppItemView {
 public:
  CanvasView();
  void setProperties(const nlohmann::json& props) override;

  const CanvasElementPainter& painter() const { return painter_; }
  // Paints of the elements so far, and repaints asked for (tests, benchmarks).
  int paints() const { return paints_; }
  int repaintsAsked() const { return repaintsAsked_; }
  Gtk::DrawingArea& surface() { return surface_; }

 private:
  void paintCanvas(const Cairo::RefPtr<Cairo::Context>& cr);

  Gtk::DrawingArea surface_;
  Cairo::RefPtr<Cairo::ImageSurface> cache_;
  int cacheScale_ = 1;
  CanvasElementPainter painter_{nullptr};
  int paints_ = 0;
  int repaintsAsked_ = 0;
};

// The view of a CustomPaint component's properties (read literally).
CanvasView* buildCanvasView(const nlohmann::json& props);

}  // namespace agent_cards
