#include "ui/images/video_view.h"

#include <cairo.h>

#include <algorithm>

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

bool VideoView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width(), h = get_allocated_height();
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  std::shared_ptr<const engine::PixelFrame> frame = texture_ ? texture_->frame() : nullptr;
  if (!frame || frame->width <= 0 || frame->height <= 0 || w <= 0 || h <= 0) return true;
  auto surface = Cairo::ImageSurface::create(const_cast<unsigned char*>(frame->bytes.data()),
                                             Cairo::FORMAT_RGB24, frame->width, frame->height,
                                             frame->stride);
  const double scale = std::min(static_cast<double>(w) / frame->width,
                                static_cast<double>(h) / frame->height);
  const double dw = frame->width * scale, dh = frame->height * scale;
  cr->save();
  cr->translate((w - dw) / 2, (h - dh) / 2);
  cr->scale(scale, scale);
  cr->set_source(surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  cr->restore();
  surface->finish();
  ++framesDrawn_;
  aspect_ = static_cast<double>(frame->width) / frame->height;
  return true;
}

}  // namespace ui
