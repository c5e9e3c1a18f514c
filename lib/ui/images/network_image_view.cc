#include "ui/images/network_image_view.h"

#include <gtkmm/window.h>

#include <cmath>

#include "core/imagecache/media_http.h"
#include "ui/common/discard.h"
#include "ui/images/gif_image.h"
#include "ui/sticker/tgs_sticker_view.h"

namespace ui {

namespace {

int decodeSide(const std::optional<double>& side, double scale, int dpr) {
  if (!side || !std::isfinite(*side) || *side <= 0) return 0;
  return static_cast<int>(std::lround(*side * scale * dpr));
}

}  // namespace

int devicePixelRatio() {
  int ratio = 1;
  GList* toplevels = gtk_window_list_toplevels();
  if (toplevels) ratio = gtk_widget_get_scale_factor(GTK_WIDGET(g_list_last(toplevels)->data));
  g_list_free(toplevels);
  return std::max(1, ratio);
}

NetworkImageView::Kind NetworkImageView::kindOf(const std::string& url) {
  const std::string ending = core::lastDotPart(url);
  if (ending == "tgs") return Kind::sticker;
  if (ending == "gif") return Kind::gif;
  return Kind::still;
}

NetworkImageView::NetworkImageView(NetworkImageSpec spec) : spec_(std::move(spec)) {
  set_has_window(false);
  get_style_context()->add_class("network-image");
  build();
}

void NetworkImageView::update(NetworkImageSpec spec) {
  const Kind before = kind_;
  spec_ = std::move(spec);
  if (kindOf(spec_.url) != before) {
    build();
    return;
  }
  switch (kind_) {
    case Kind::sticker:
      requestUrl_ = spec_.url;
      sticker_->update(spec_.url, core::refererHeaders());
      break;
    case Kind::gif: {
      requestUrl_ = core::thumbnailSuffix(spec_.url, spec_.processingWidth, spec_.processingHeight,
                                          spec_.width, spec_.height, spec_.scale);
      GifImageOptions o{requestUrl_,       spec_.width,    spec_.height,
                        spec_.fit,         spec_.stillGif, spec_.cacheManager,
                        spec_.placeholder, spec_.error,    spec_.imageBuilder};
      gif_->update(std::move(o));
      break;
    }
    case Kind::still:
      requestUrl_ = core::thumbnailSuffix(spec_.url, spec_.processingWidth, spec_.processingHeight,
                                          spec_.width, spec_.height, spec_.scale);
      still_->update(stillOptions());
      break;
  }
}

CachedImageOptions NetworkImageView::stillOptions() const {
  CachedImageOptions o;
  o.url = requestUrl_;
  o.headers = core::refererHeaders();
  o.cacheManager = spec_.cacheManager;
  o.width = spec_.width;
  o.height = spec_.height;
  o.fit = spec_.fit;
  o.filterQuality = spec_.filterQuality;
  const int dpr = devicePixelRatio();
  o.decodeWidth = decodeSide(spec_.width, spec_.scale, dpr);
  o.decodeHeight = decodeSide(spec_.height, spec_.scale, dpr);
  o.placeholder = spec_.placeholder;
  o.error = spec_.error;
  o.imageBuilder = spec_.imageBuilder;
  return o;
}

void NetworkImageView::build() {
  if (Gtk::Widget* old = get_child()) discardChild(*this, *old);
  still_ = nullptr;
  gif_ = nullptr;
  sticker_ = nullptr;
  kind_ = kindOf(spec_.url);
  Gtk::Widget* child = nullptr;
  if (kind_ == Kind::sticker) {
    requestUrl_ = spec_.url;
    sticker_ = Gtk::make_managed<TgsStickerView>(spec_.url, spec_.width, spec_.height,
                                                 core::refererHeaders(), spec_.cacheManager);
    child = sticker_;
  } else {
    requestUrl_ = core::thumbnailSuffix(spec_.url, spec_.processingWidth, spec_.processingHeight,
                                        spec_.width, spec_.height, spec_.scale);
    if (kind_ == Kind::gif) {
      GifImageOptions o{requestUrl_,       spec_.width,    spec_.height,
                        spec_.fit,         spec_.stillGif, spec_.cacheManager,
                        spec_.placeholder, spec_.error,    spec_.imageBuilder};
      gif_ = Gtk::make_managed<GifNetworkImage>(std::move(o));
      child = gif_;
    } else {
      still_ = Gtk::make_managed<CachedNetworkImage>(stillOptions());
      child = still_;
    }
  }
  add(*child);
  child->show_all();
}

void NetworkImageView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  get_child()->get_preferred_width(minimum, natural);
}

void NetworkImageView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  get_child()->get_preferred_height(minimum, natural);
}

void NetworkImageView::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                            int& natural) const {
  get_child()->get_preferred_height_for_width(width, minimum, natural);
}

void NetworkImageView::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  get_child()->size_allocate(allocation);
}

}  // namespace ui
