#include "ui/images/cached_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "core/async/worker.h"
#include "core/imagecache/image_cache.h"
#include "ui/common/discard.h"
#include "ui/images/memory_cache.h"

namespace ui {

namespace {

// A frame shown for less than this is not worth a redraw; browsers clamp the same way.
constexpr int kMinFrameDelayMs = 20;

// The frame iterator of gdk-pixbuf still speaks GTimeVal; it is fed the app clock.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GTimeVal timeValOf(core::Clock::time_point t) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch());
  GTimeVal tv;
  tv.tv_sec = static_cast<glong>(us.count() / 1'000'000);
  tv.tv_usec = static_cast<glong>(us.count() % 1'000'000);
  return tv;
}
G_GNUC_END_IGNORE_DEPRECATIONS

int roundedOrZero(const std::optional<double>& v) {
  return v && std::isfinite(*v) && *v > 0 ? static_cast<int>(std::lround(*v)) : -1;
}

}  // namespace

CachedNetworkImage::CachedNetworkImage(CachedImageOptions options) : options_(std::move(options)) {
  set_has_window(false);
  get_style_context()->add_class("cached-network-image");
}

CachedNetworkImage::~CachedNetworkImage() = default;

void CachedNetworkImage::update(CachedImageOptions options) {
  const bool same = options.url == options_.url && options.cacheManager == options_.cacheManager;
  options_ = std::move(options);
  if (same) {
    queue_resize();
    return;
  }
  if (mapped_once_) start();
}

void CachedNetworkImage::on_map() {
  Gtk::Bin::on_map();
  if (!mapped_once_) {
    mapped_once_ = true;
    start();
  }
  if (animation_) scheduleFrame();
}

void CachedNetworkImage::on_unmap() {
  frameTimer_.cancel();  // no frames while nobody sees them
  Gtk::Bin::on_unmap();
}

void CachedNetworkImage::start() {
  const unsigned generation = ++generation_;
  tasks_.cancelAll();
  frameTimer_.cancel();
  animation_.reset();
  iter_.reset();
  image_ = {};
  fittedCache_.clear();
  error_.clear();
  fadingPlaceholder_ = false;
  dropQueued_ = false;

  if (!options_.animate) {
    const std::string key =
        DecodedImageCache::keyFor(options_.url, options_.decodeWidth, options_.decodeHeight);
    if (auto hit = decodedImageCache().get(key)) {
      show(std::move(*hit), nullptr, false);
      return;
    }
  }
  phase_ = Phase::loading;
  setChild(options_.placeholder ? options_.placeholder() : nullptr);
  if (get_child()) {
    placeholderFadeIn_.start();
    placeholderFadeOut_.jumpTo(0);
    ticker_.ensure([this] { return placeholderFadeIn_.running(); });
  }
  tasks_.spawn(load(options_, generation));
}

core::Task<void> CachedNetworkImage::load(CachedImageOptions o, unsigned generation) {
  try {
    auto cache = o.cacheManager ? o.cacheManager : core::imageCacheManager();
    core::FileRequest request{o.url};
    request.headers = o.headers;
    if (o.onProgress) {
      request.onProgress = [this, alive = std::weak_ptr<const bool>(alive_),
                            generation](core::MediaProgress p) {
        if (alive.expired() || generation != generation_ || !options_.onProgress) return;
        options_.onProgress(p);
      };
    }
    auto fetch = cache->getFile(std::move(request));
    core::CachedFile file = co_await std::move(fetch);
    if (generation != generation_) co_return;
    if (o.animate) {
      auto decodeFrames = [path = file.path] { return decodeAnimationFile(path); };
      AnimationPtr animation = co_await core::runOnWorker(std::move(decodeFrames));
      if (generation != generation_) co_return;
      if (animation) {
        show({}, std::move(animation), true);
        co_return;
      }
    }
    auto decode = [path = file.path, w = o.decodeWidth, h = o.decodeHeight] {
      return decodeImageFile(path, w, h);
    };
    DecodedImage image = co_await core::runOnWorker(std::move(decode));
    if (generation != generation_) co_return;
    if (!o.animate) {
      decodedImageCache().put(DecodedImageCache::keyFor(o.url, o.decodeWidth, o.decodeHeight),
                              image);
    }
    show(std::move(image), nullptr, true);
  } catch (const std::exception& e) {
    if (generation == generation_) fail(e.what());
  }
}

void CachedNetworkImage::show(DecodedImage image, AnimationPtr animation, bool fade) {
  phase_ = Phase::shown;
  shownAtOnce_ = !fade;
  animation_ = std::move(animation);
  if (animation_) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GTimeVal now = timeValOf(core::clock().now());
    iter_.reset(gdk_pixbuf_animation_get_iter(animation_.get(), &now), g_object_unref);
    G_GNUC_END_IGNORE_DEPRECATIONS
    image_ = surfaceFromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter_.get()));
    if (get_mapped()) scheduleFrame();
  } else {
    image_ = std::move(image);
  }

  if (options_.imageBuilder) {
    setChild(options_.imageBuilder(image_));
    queue_resize();
    return;
  }
  if (fade && get_child()) {
    fadingPlaceholder_ = true;
    placeholderFadeOut_.start();
  } else {
    setChild(nullptr);
  }
  if (fade) {
    imageFade_.start();
  } else {
    imageFade_.jumpTo(1);
  }
  ticker_.ensure([this] { return imageFade_.running() || placeholderFadeOut_.running(); });
  // With both sides given the picture changes no size: a redraw does, without a relayout of
  // every container above (a grid of pictures arriving one by one would relayout per picture).
  if (roundedOrZero(options_.width) >= 0 && roundedOrZero(options_.height) >= 0) {
    queue_draw();
  } else {
    queue_resize();
  }
}

void CachedNetworkImage::fail(const std::string& message) {
  phase_ = Phase::failed;
  error_ = message;
  image_ = {};
  fittedCache_.clear();
  fadingPlaceholder_ = false;
  setChild(options_.error ? options_.error() : nullptr);
  queue_resize();
}

void CachedNetworkImage::setChild(Gtk::Widget* child) {
  if (Gtk::Widget* old = get_child()) discardChild(*this, *old);
  if (child) {
    add(*child);
    child->show_all();
  }
}

void CachedNetworkImage::scheduleFrame() {
  if (!iter_) return;
  const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter_.get());
  if (delay < 0) return;  // the last frame stays
  frameTimer_ =
      core::clock().schedule(std::chrono::milliseconds(std::max(delay, kMinFrameDelayMs)), [this] {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const GTimeVal now = timeValOf(core::clock().now());
        const bool changed = gdk_pixbuf_animation_iter_advance(iter_.get(), &now);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (changed) {
          image_ = surfaceFromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter_.get()));
          queue_draw();
        }
        scheduleFrame();
      });
}

void CachedNetworkImage::naturalSize(double& w, double& h) const {
  const int ow = roundedOrZero(options_.width);
  const int oh = roundedOrZero(options_.height);
  const bool haveImage = image_.surface && image_.width > 0 && image_.height > 0;
  w = ow >= 0 ? ow : -1;
  h = oh >= 0 ? oh : -1;
  if (haveImage && !options_.imageBuilder) {
    const double aspect = static_cast<double>(image_.width) / image_.height;
    if (w < 0 && h >= 0) w = h * aspect;
    if (h < 0 && w >= 0) h = w / aspect;
    if (w < 0) w = image_.width;
    if (h < 0) h = image_.height;
  }
}

void CachedNetworkImage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  double w, h;
  naturalSize(w, h);
  if (w >= 0) {
    minimum = natural = static_cast<int>(std::lround(w));
    return;
  }
  minimum = natural = 0;
  if (const Gtk::Widget* c = get_child(); c && c->get_visible()) {
    c->get_preferred_width(minimum, natural);
  }
}

void CachedNetworkImage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  double w, h;
  naturalSize(w, h);
  if (h >= 0) {
    minimum = natural = static_cast<int>(std::lround(h));
    return;
  }
  minimum = natural = 0;
  if (const Gtk::Widget* c = get_child(); c && c->get_visible()) {
    c->get_preferred_height(minimum, natural);
  }
}

void CachedNetworkImage::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                              int& natural) const {
  double w, h;
  naturalSize(w, h);
  if (h >= 0) {
    minimum = natural = static_cast<int>(std::lround(h));
    return;
  }
  minimum = natural = 0;
  if (const Gtk::Widget* c = get_child(); c && c->get_visible()) {
    c->get_preferred_height_for_width(width, minimum, natural);
  }
}

Gtk::Allocation CachedNetworkImage::paintBox() const {
  const Gtk::Allocation a = get_allocation();
  double w, h;
  naturalSize(w, h);
  const int bw = options_.width && w >= 0 ? static_cast<int>(std::lround(w)) : a.get_width();
  const int bh = options_.height && h >= 0 ? static_cast<int>(std::lround(h)) : a.get_height();
  return Gtk::Allocation((a.get_width() - bw) / 2, (a.get_height() - bh) / 2, bw, bh);
}

void CachedNetworkImage::dropPlaceholder(unsigned generation) {
  dropQueued_ = false;
  if (generation != generation_ || !fadingPlaceholder_) return;
  fadingPlaceholder_ = false;
  setChild(nullptr);
}

double CachedNetworkImage::childOpacity() const {
  if (phase_ == Phase::loading) return placeholderFadeIn_.value();
  if (fadingPlaceholder_) return placeholderFadeIn_.value() * (1 - placeholderFadeOut_.value());
  return 1.0;
}

void CachedNetworkImage::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* c = get_child();
  if (!c || !c->get_visible()) return;
  Gtk::Allocation box = paintBox();
  box.set_x(allocation.get_x() + box.get_x());
  box.set_y(allocation.get_y() + box.get_y());
  c->size_allocate(box);
}

bool CachedNetworkImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  if (fadingPlaceholder_ && !placeholderFadeOut_.running() && !dropQueued_) {
    // The placeholder has faded out; it goes after this frame (not while drawing).
    dropQueued_ = true;
    Glib::signal_idle().connect_once(
        sigc::bind(sigc::mem_fun(*this, &CachedNetworkImage::dropPlaceholder), generation_));
  }
  if (Gtk::Widget* child = get_child()) {
    const double opacity = childOpacity();
    if (opacity >= 1.0) {
      propagate_draw(*child, cr);
    } else if (opacity > 0) {
      cairo_push_group(c);
      propagate_draw(*child, cr);
      cairo_pop_group_to_source(c);
      cairo_paint_with_alpha(c, opacity);
    }
  }
  if (image_.surface && !options_.imageBuilder) {
    const Gtk::Allocation box = paintBox();
    cairo_save(c);
    cairo_translate(c, box.get_x(), box.get_y());
    fittedCache_.paint(c, image_.surface, image_.width, image_.height, box.get_width(),
                       box.get_height(), options_.fit, options_.filterQuality, imageFade_.value(),
                       get_scale_factor());
    cairo_restore(c);
  }
  return false;
}
}  // namespace ui
