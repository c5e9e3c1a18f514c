#include "ui/images/zoomable_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>

#include "core/async/worker.h"
#include "core/imagecache/image_cache.h"
#include "core/imagecache/media_http.h"
#include "core/log/log.h"

namespace ui {

namespace {

constexpr double kScrollZoomStep = 1.1;
constexpr double kTapSlop = 4;  // pixels a press may move and still be a tap
// A larger decode starts once the drawn width is this much above the held one.
constexpr double kRedecodeGrowth = 1.25;
constexpr char kImageFailedText[] = "图片加载失败";

struct ZoomDecoded {
  DecodedImage image;
  int sourceW = 0;
  int sourceH = 0;
};

}  // namespace

ZoomableImage::ZoomableImage(ZoomableImageOptions options) : options_(std::move(options)) {
  get_style_context()->add_class("zoomable-image");
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK |
             Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::TOUCH_MASK);
  set_hexpand(true);
  set_vexpand(true);

  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect([this](double, double) {
    dragStartX_ = panX_;
    dragStartY_ = panY_;
    dragged_ = false;
  });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    if (std::hypot(dx, dy) > kTapSlop) dragged_ = true;
    if (!dragged_) return;
    panX_ = dragStartX_ + dx;
    panY_ = dragStartY_ + dy;
    clampPan();
    queue_draw();
  });

  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(GDK_BUTTON_PRIMARY);
  press_->signal_released().connect([this](int presses, double, double) {
    if (presses == 1 && !dragged_ && onTap) onTap();
  });

  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->signal_begin().connect([this](GdkEventSequence*) { pinchStartZoom_ = zoom_; });
  pinch_->signal_scale_changed().connect([this](double scale) {
    double x = get_allocated_width() / 2.0;
    double y = get_allocated_height() / 2.0;
    pinch_->get_bounding_box_center(x, y);
    zoomAround(pinchStartZoom_ * scale, x, y);
  });
}

ZoomableImage::~ZoomableImage() = default;

void ZoomableImage::on_map() {
  Gtk::DrawingArea::on_map();
  if (phase_ == Phase::idle) {
    phase_ = Phase::loading;
    tasks_.spawn(load());
  }
}

void ZoomableImage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  clampPan();
  decodeIfNeeded();
}

core::Task<void> ZoomableImage::load() {
  const unsigned generation = ++generation_;
  std::string path;
  try {
    if (core::isWebAddress(options_.source)) {
      auto cache = options_.cacheManager ? options_.cacheManager : core::imageCacheManager();
      core::FileRequest request{options_.source};
      request.headers = options_.headers;
      core::CachedFile file = co_await cache->getFile(std::move(request));
      path = file.path;
    } else if (options_.allowLocalFile && g_path_is_absolute(options_.source.c_str())) {
      path = options_.source;
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("[image] 大图加载失败: ") + e.what());
  }
  if (generation != generation_) co_return;
  if (path.empty()) {
    phase_ = Phase::failed;
    queue_draw();
    co_return;
  }
  path_ = path;
  decodeIfNeeded();
}

double ZoomableImage::fitScale() const {
  const int w = get_allocated_width();
  const int h = get_allocated_height();
  if (sourceW_ <= 0 || sourceH_ <= 0 || w <= 0 || h <= 0) return 1;
  return std::min(static_cast<double>(w) / sourceW_, static_cast<double>(h) / sourceH_);
}

void ZoomableImage::decodeIfNeeded() {
  if (path_.empty() || phase_ == Phase::failed || decodingWidth_ > 0) return;
  const int boxW = get_allocated_width();
  if (boxW <= 1) return;
  int wanted = 0;
  if (sourceW_ <= 0) {
    wanted = boxW * get_scale_factor();  // the first decode: the box, the file not known yet
  } else {
    const double drawn = sourceW_ * fitScale() * zoom_ * get_scale_factor();
    wanted = std::min(sourceW_, static_cast<int>(std::ceil(drawn)));
    if (image_.surface && wanted <= image_.width * kRedecodeGrowth) return;
    if (image_.surface && image_.width >= sourceW_) return;
  }
  decodingWidth_ = std::max(1, wanted);
  tasks_.spawn(decode(path_, decodingWidth_, generation_));
}

core::Task<void> ZoomableImage::decode(std::string path, int width, unsigned generation) {
  auto job = [path, width] {
    ZoomDecoded out;
    gdk_pixbuf_get_file_info(path.c_str(), &out.sourceW, &out.sourceH);
    int target = width;
    if (out.sourceW > 0) target = std::min(target, out.sourceW);
    out.image = decodeImageFile(path, target, 0);
    return out;
  };
  std::optional<ZoomDecoded> decoded;
  try {
    decoded = co_await core::runOnWorker(std::move(job));
  } catch (const std::exception& e) {
    core::appLog(std::string("[image] 大图解码失败: ") + e.what());
  }
  if (generation != generation_) co_return;
  decodingWidth_ = 0;
  if (!decoded || !decoded->image.surface) {
    if (!image_.surface) phase_ = Phase::failed;
    queue_draw();
    co_return;
  }
  const bool first = sourceW_ <= 0;
  sourceW_ = decoded->sourceW > 0 ? decoded->sourceW : decoded->image.width;
  sourceH_ = decoded->sourceH > 0 ? decoded->sourceH : decoded->image.height;
  if (!image_.surface || decoded->image.width > image_.width) image_ = std::move(decoded->image);
  phase_ = Phase::shown;
  queue_draw();
  // The first decode did not know the file; a zoom meanwhile may want more.
  if (first || zoom_ != 1) decodeIfNeeded();
}

void ZoomableImage::zoomAround(double zoom, double x, double y) {
  const double next = std::clamp(zoom, kMinImageZoom, kMaxImageZoom);
  if (next == zoom_) return;
  // The point under (x, y) stays there: offsets from the centre scale with the zoom.
  const double cx = get_allocated_width() / 2.0 + panX_;
  const double cy = get_allocated_height() / 2.0 + panY_;
  const double ratio = next / zoom_;
  panX_ += (cx - x) * (ratio - 1);
  panY_ += (cy - y) * (ratio - 1);
  zoom_ = next;
  clampPan();
  queue_draw();
  decodeIfNeeded();
}

void ZoomableImage::clampPan() {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double drawnW = sourceW_ * fitScale() * zoom_;
  const double drawnH = sourceH_ * fitScale() * zoom_;
  const double maxX = std::max(0.0, (drawnW - w) / 2) + kImageBoundaryMargin;
  const double maxY = std::max(0.0, (drawnH - h) / 2) + kImageBoundaryMargin;
  panX_ = std::clamp(panX_, -maxX, maxX);
  panY_ = std::clamp(panY_, -maxY, maxY);
}

bool ZoomableImage::on_scroll_event(GdkEventScroll* event) {
  if (!(event->state & GDK_CONTROL_MASK)) return false;
  double factor = 1;
  if (event->direction == GDK_SCROLL_UP) {
    factor = kScrollZoomStep;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    factor = 1 / kScrollZoomStep;
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    factor = std::pow(kScrollZoomStep, -event->delta_y);
  }
  zoomAround(zoom_ * factor, event->x, event->y);
  return true;
}

bool ZoomableImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (phase_ == Phase::failed) {
    auto layout = create_pango_layout(kImageFailedText);
    int tw = 0;
    int th = 0;
    layout->get_pixel_size(tw, th);
    cr->set_source_rgba(1, 1, 1, 0.7);
    cr->move_to((w - tw) / 2, (h - th) / 2);
    layout->show_in_cairo_context(cr);
    return true;
  }
  if (!image_.surface || sourceW_ <= 0) return true;
  const double drawnW = sourceW_ * fitScale() * zoom_;
  const double drawnH = sourceH_ * fitScale() * zoom_;
  const double x = (w - drawnW) / 2 + panX_;
  const double y = (h - drawnH) / 2 + panY_;
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_translate(c, x, y);
  cairo_scale(c, drawnW / image_.width, drawnH / image_.height);
  // Padded and clipped to the picture, so a scaled-up picture keeps sharp edges.
  cairo_rectangle(c, 0, 0, image_.width, image_.height);
  cairo_clip(c);
  cairo_set_source_surface(c, image_.surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
  cairo_paint(c);
  cairo_restore(c);
  return true;
}

}  // namespace ui
