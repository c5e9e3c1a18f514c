#include "ui/images/video_view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/texture_registry.h"

namespace ui {

VideoView::VideoView(std::int64_t textureId) {
  get_style_context()->add_class("video-view");
  setTexture(textureId);
}

VideoView::~VideoView() { detach(); }

void VideoView::detach() {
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

bool VideoView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  std::shared_ptr<const engine::PixelFrame> frame = texture_ ? texture_->frame() : nullptr;
  if (!frame || frame->width <= 0 || frame->height <= 0 || w <= 0 || h <= 0) return true;
  auto surface = Cairo::ImageSurface::create(const_cast<unsigned char*>(frame->bytes.data()),
                                             Cairo::FORMAT_RGB24, frame->width, frame->height,
                                             frame->stride);
  const double sx = static_cast<double>(w) / frame->width;
  const double sy = static_cast<double>(h) / frame->height;
  const double scale = fit_ == Fit::Cover ? std::max(sx, sy) : std::min(sx, sy);
  const double dw = frame->width * scale, dh = frame->height * scale;
  cr->save();
  cr->rectangle(0, 0, w, h);
  cr->clip();
  if (mirrored_) {
    cr->translate(w, 0);
    cr->scale(-1, 1);
  }
  cr->translate((w - dw) / 2, (h - dh) / 2);
  cr->scale(scale, scale);
  cr->set_source(surface, 0, 0);
  // A frame the producer already scaled to the drawn size is copied, not filtered.
  const bool unscaled = std::abs(scale - 1.0) < 1e-6;
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()),
                           unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cr->paint();
  cr->restore();
  surface->finish();
  ++framesDrawn_;
  aspect_ = static_cast<double>(frame->width) / frame->height;
  return true;
}

}  // namespace ui
