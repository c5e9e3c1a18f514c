#include "ui/images/gif_image.h"

namespace ui {

GifNetworkImage::GifNetworkImage(GifImageOptions options) : options_(std::move(options)) {
  set_has_window(false);
  image_ = Gtk::make_managed<CachedNetworkImage>(imageOptions());
  add(*image_);
  lifecycle_ = appLifecycle().listen([this](AppLifecycleState state) {
    const bool foreground = isForeground(state);
    if (foreground == foreground_) return;
    foreground_ = foreground;
    rebuild();
  });
}

void GifNetworkImage::update(GifImageOptions options) {
  options_ = std::move(options);
  rebuild();
}

std::string GifNetworkImage::effectiveUrl() const {
  if (!foreground_ || options_.still) return core::stillFrameUrl(options_.url);
  return options_.url;
}

CachedImageOptions GifNetworkImage::imageOptions() const {
  CachedImageOptions o;
  o.url = effectiveUrl();
  o.headers = core::refererHeaders();
  o.cacheManager = options_.cacheManager;
  o.width = options_.width;
  o.height = options_.height;
  o.fit = options_.fit;
  o.filterQuality = FilterQuality::low;
  o.animate = foreground_ && !options_.still;
  o.placeholder = options_.placeholder;
  o.error = options_.error;
  o.imageBuilder = options_.imageBuilder;
  return o;
}

void GifNetworkImage::rebuild() { image_->update(imageOptions()); }

void GifNetworkImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  image_->get_preferred_width(minimum, natural);
}

void GifNetworkImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  image_->get_preferred_height(minimum, natural);
}

void GifNetworkImage::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  image_->size_allocate(allocation);
}

}  // namespace ui
