/*
 * Draws a parsed canvas spec through a painter, straight onto the widget or by way of a cached
 * picture. setProperties swaps in a new painter, drops the picture and asks for a redraw, and the
 * draw handler makes the picture again when it next needs one. The constructor ends by setting
 * empty properties, so the painter has a spec before the first draw.
 */
#include "features/agent_cards/views/canvas_view.h"

#include <cmath>

#include "features/agent_cards/canvas_color.h"

namespace agent_cards {

namespace {
constexpr char kCanvasAccessibleName[] = "绘图";
// A canvas of this many elements or more is painted once into a picture of at most so many
// pixels (4 bytes each), which later frames show.
constexpr std::size_t kCanvasCachedFrom = 200;
constexpr double kCanvasCacheMaxPixels = 2048.0 * 1024;
}  // namespace

CanvasView::CanvasView() : AppItemView(Gtk::ORIENTATION_VERTICAL) {
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  get_style_context()->add_class("agent-canvas");
  surface_.get_accessible()->set_name(kCanvasAccessibleName);
  surface_.set_halign(Gtk::ALIGN_START);
  surface_.set_valign(Gtk::ALIGN_START);
  surface_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const int scale = surface_.get_scale_factor();
    const int w = surface_.get_allocated_width(), h = surface_.get_allocated_height();
    // The limit counts device pixels: 1024 x 1024 at scale 1 is 1048576 and is cached, at scale 2
    // it is 4194304 and is painted directly each time. The product is taken in double so that it
    // cannot overflow an int.
    if (painter_.spec().elements.size() < kCanvasCachedFrom ||
        static_cast<double>(w) * h * scale * scale > kCanvasCacheMaxPixels) {
      paintCanvas(cr);
      return true;
    }
    // Many elements: drawn once into a picture that later frames (scrolling, exposes) show.
    if (!cache_ || cacheScale_ != scale || cache_->get_width() != w * scale ||
        cache_->get_height() != h * scale) {
      // The picture is made in device pixels, 600 x 400 for a 300 x 200 area at scale 2. The
      // device scale set on it lets the painter keep using widget units.
      cache_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w * scale, h * scale);
      cairo_surface_set_device_scale(cache_->cobj(), scale, scale);
      cacheScale_ = scale;
      paintCanvas(Cairo::Context::create(cache_));
    }
    cr->set_source(cache_, 0, 0);
    cr->paint();
    return true;
  });
  pack_start(surface_, Gtk::PACK_SHRINK);
  surface_.show();
  setProperties(nlohmann::json::object());
}

void CanvasView::setProperties(const nlohmann::json& props) {
  CanvasElementPainter next(std::make_shared<const CanvasSpec>(parseCanvasSpec(props)));
  // True only for the call from the constructor, when the painter still has a null spec and there
  // is nothing to compare with.
  const bool first = paints_ == 0 && repaintsAsked_ == 0;
  if (!first && !next.shouldRepaint(painter_)) return;
  painter_ = std::move(next);
  // The draw handler checks the picture's size and scale but not its content, so an old picture
  // kept here would go on being shown.
  cache_.clear();
  const int w = static_cast<int>(std::round(canvasSide(painter_.spec().width)));
  const int h = static_cast<int>(std::round(canvasSide(painter_.spec().height)));
  surface_.set_size_request(w, h);
  ++repaintsAsked_;
  queue_draw();
}

void CanvasView::paintCanvas(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++paints_;
  // The box's background, then the elements over it.
  if (auto bg = parseCanvasColor(painter_.spec().backgroundColor)) {
    const CanvasArgb c = *bg;
    // Cairo takes parts from 0 to 1 and the alpha is in the top byte: 0x80FF0000 becomes red 1.0
    // with alpha 128/255, about 0.5.
    cr->set_source_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
    cr->paint();
  }
  painter_.paint(cr->cobj());
}

CanvasView* buildCanvasView(const nlohmann::json& props) {
  auto* view = Gtk::make_managed<CanvasView>();
  view->setProperties(props);
  return view;
}

}  // namespace agent_cards
