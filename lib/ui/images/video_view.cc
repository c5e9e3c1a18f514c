#include "ui/images/video_view.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/texture_registry.h"

namespace ui {

namespace {

// Frames a view lent memory for live in its display's images: the producer's thread writes
// them, the loop only points the drawing at them.
constexpr int kLentBuffers = 4;
// Pixels a scaled frame may differ from the drawn size by (even sides, rounding).
constexpr double kRoundingSlack = 2;
constexpr double kRoundingScale = 0.02;

cairo_surface_t* lentSurface(const engine::PixelFrame& frame) {
  return frame.lent ? static_cast<cairo_surface_t*>(frame.lent->owner.get()) : nullptr;
}

// Whichever thread lets go of a lent image last, the display's side of it goes on the loop.
void destroyOnLoop(void* surface) {
  g_main_context_invoke(
      nullptr,
      [](gpointer s) -> gboolean {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(s));
        return G_SOURCE_REMOVE;
      },
      surface);
}

}  // namespace

VideoView::VideoView(std::int64_t textureId) {
  get_style_context()->add_class("video-view");
  setTexture(textureId);
}

VideoView::~VideoView() { detach(); }

void VideoView::detach() {
  keep(nullptr);
  if (texture_ && listenerToken_) texture_->removeListener(listenerToken_);
  texture_.reset();
  listenerToken_ = 0;
}

void VideoView::setTexture(std::int64_t textureId) {
  detach();
  textureId_ = textureId;
  texture_ = textureId >= 0 ? engine::TextureRegistry::instance().lookup(textureId) : nullptr;
  if (texture_) listenerToken_ = texture_->addListener([this] { queue_draw(); });
  queue_draw();
}

void VideoView::setFit(Fit fit) {
  if (fit_ == fit) return;
  fit_ = fit;
  queue_draw();
}

void VideoView::setMirrored(bool mirrored) {
  if (mirrored_ == mirrored) return;
  mirrored_ = mirrored;
  queue_draw();
}

void VideoView::setDrawnSizeListener(std::function<void(int, int)> listener) {
  sizeListener_ = std::move(listener);
  reportedWidth_ = reportedHeight_ = -1;
  if (get_realized() || get_allocated_width() > 1) reportSize();
}

void VideoView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  reportSize();
}

void VideoView::reportSize() {
  if (!sizeListener_) return;
  const int scale = get_scale_factor();
  const int w = get_allocated_width() * scale, h = get_allocated_height() * scale;
  if (w == reportedWidth_ && h == reportedHeight_) return;
  reportedWidth_ = w;
  reportedHeight_ = h;
  sizeListener_(w, h);
}

// The frame drawn last stays ours until a newer one is drawn; a lent image goes back only
// once the display has finished reading it.
void VideoView::keep(std::shared_ptr<const engine::PixelFrame> frame) {
  if (held_ == frame) return;
  if (held_) {
    if (cairo_surface_t* s = lentSurface(*held_)) cairo_surface_flush(s);
  }
  held_ = std::move(frame);
}

// Images of the display for frames of this size, for the producer to write into.
void VideoView::lendBuffers(int width, int height) {
  Glib::RefPtr<Gdk::Window> window = get_window();
  int lentWidth = 0, lentHeight = 0;
  texture_->lentSize(lentWidth, lentHeight);
  if (!window || (lentWidth == width && lentHeight == height)) return;
  std::vector<std::shared_ptr<engine::FrameBuffer>> buffers;
  for (int i = 0; i < kLentBuffers; ++i) {
    cairo_surface_t* s =
        gdk_window_create_similar_image_surface(window->gobj(), CAIRO_FORMAT_RGB24, width, height, 1);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) {
      cairo_surface_destroy(s);
      return;
    }
    cairo_surface_flush(s);
    auto buffer = std::make_shared<engine::FrameBuffer>();
    buffer->width = width;
    buffer->height = height;
    buffer->stride = cairo_image_surface_get_stride(s);
    buffer->data = cairo_image_surface_get_data(s);
    buffer->owner = std::shared_ptr<void>(s, destroyOnLoop);
    buffers.push_back(std::move(buffer));
  }
  texture_->lendBuffers(std::move(buffers));
}

bool VideoView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  std::shared_ptr<const engine::PixelFrame> frame = texture_ ? texture_->frame() : nullptr;
  if (!frame || frame->width <= 0 || frame->height <= 0 || w <= 0 || h <= 0) {
    cr->set_source_rgb(0, 0, 0);
    cr->paint();
    return true;
  }
  cairo_surface_t* lent = lentSurface(*frame);
  if (lent) cairo_surface_mark_dirty(lent);  // written by the producer since
  Cairo::RefPtr<Cairo::ImageSurface> copied;
  if (!lent) {
    copied = Cairo::ImageSurface::create(const_cast<unsigned char*>(frame->pixels()),
                                         Cairo::FORMAT_RGB24, frame->width, frame->height,
                                         frame->stride);
  }
  const double sx = static_cast<double>(w) / frame->width;
  const double sy = static_cast<double>(h) / frame->height;
  double scale = fit_ == Fit::Cover ? std::max(sx, sy) : std::min(sx, sy);
  // A producer that scales to the drawn size rounds to even sides: a frame within that
  // rounding is placed as it is, a copy rather than a filtered resample.
  if (std::abs(scale - 1) <= kRoundingScale &&
      std::abs(frame->width * scale - frame->width) <= kRoundingSlack &&
      std::abs(frame->height * scale - frame->height) <= kRoundingSlack) {
    scale = 1;
  }
  const double dw = frame->width * scale, dh = frame->height * scale;
  // The ground shows only in the bars beside a contained frame: the frame is opaque, and
  // filling the whole view under it would touch every pixel twice.
  // The hole is the frame's whole pixels, so its soft edges lie on black.
  const double bx = std::ceil(std::max(0.0, (w - dw) / 2));
  const double by = std::ceil(std::max(0.0, (h - dh) / 2));
  if (bx > 0 || by > 0) {
    cr->save();
    cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
    cr->rectangle(0, 0, w, h);
    cr->rectangle(bx, by, std::max(0.0, w - 2 * bx), std::max(0.0, h - 2 * by));
    cr->set_source_rgb(0, 0, 0);
    cr->fill();
    cr->restore();
  }
  cr->save();
  cr->rectangle(0, 0, w, h);
  cr->clip();
  if (mirrored_) {
    cr->translate(w, 0);
    cr->scale(-1, 1);
  }
  // A frame the producer already scaled to the drawn size is copied, not filtered, onto
  // whole pixels.
  const bool unscaled = scale == 1;
  if (unscaled) {
    cr->translate(std::floor((w - dw) / 2), std::floor((h - dh) / 2));
  } else {
    cr->translate((w - dw) / 2, (h - dh) / 2);
    cr->scale(scale, scale);
  }
  cairo_set_source_surface(cr->cobj(), lent ? lent : copied->cobj(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()),
                           unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cr->paint();
  cr->restore();
  if (copied) copied->finish();
  ++framesDrawn_;
  aspect_ = static_cast<double>(frame->width) / frame->height;
  const int fw = frame->width, fh = frame->height;
  keep(std::move(frame));
  if (!lent) lendBuffers(fw, fh);
  return true;
}

}  // namespace ui
