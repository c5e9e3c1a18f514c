#include "ui/common/clip_frame.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "ui/common/draw.h"

namespace ui {

namespace {
// Frames past this side (in device pixels) are clipped instead: a group that large costs
// more than the clip.
constexpr int kMaxMaskSide = 160;
// Sizes and shapes in use are few; past this many the cache starts over.
constexpr std::size_t kMaxCachedMasks = 32;

void traceClipShape(cairo_t* c, double w, double h, ClipFrame::Shape shape, double radius) {
  if (shape == ClipFrame::Shape::circle) {
    cairo_new_path(c);
    cairo_save(c);
    cairo_translate(c, w / 2, h / 2);
    cairo_scale(c, w / 2, h / 2);
    cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(c);
  } else {
    roundedRectanglePath(c, 0, 0, w, h, radius);
  }
}

// The shape as an alpha mask at the frame's pixel size, or null when the frame is drawn
// scaled, off whole pixels or large.
std::shared_ptr<cairo_surface_t> cachedClipMask(cairo_t* c, int w, int h, int scale,
                                                ClipFrame::Shape shape, double radius) {
  if (w <= 0 || h <= 0 || w * scale > kMaxMaskSide || h * scale > kMaxMaskSide) return nullptr;
  cairo_matrix_t m;
  cairo_get_matrix(c, &m);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::round(m.x0) ||
      m.y0 != std::round(m.y0)) {
    return nullptr;
  }
  using Key = std::tuple<int, int, int, bool, double>;
  static std::map<Key, std::shared_ptr<cairo_surface_t>> masks;
  const bool circle = shape == ClipFrame::Shape::circle;
  const Key key{w, h, scale, circle, circle ? 0.0 : radius};
  if (auto it = masks.find(key); it != masks.end()) return it->second;
  if (masks.size() >= kMaxCachedMasks) masks.clear();
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w * scale, h * scale);
  cairo_surface_set_device_scale(mask, scale, scale);
  cairo_t* mc = cairo_create(mask);
  traceClipShape(mc, w, h, shape, radius);
  cairo_fill(mc);
  cairo_destroy(mc);
  return masks.emplace(key, std::shared_ptr<cairo_surface_t>(mask, cairo_surface_destroy))
      .first->second;
}

}  // namespace

ClipFrame::ClipFrame(int width, int height, Shape shape, double cornerRadius)
    : width_(width), height_(height), shape_(shape), radius_(cornerRadius) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

void ClipFrame::setCornerRadius(double r) {
  radius_ = r;
  queue_draw();
}

void ClipFrame::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (width_ >= 0) {
    minimum = natural = width_;
    return;
  }
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
  }
}

void ClipFrame::get_preferred_height_vfunc(int& minimum, int& natural) const {
  if (height_ >= 0) {
    minimum = natural = height_;
    return;
  }
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height(minimum, natural);
  }
}

void ClipFrame::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  if (height_ >= 0) {
    minimum = natural = height_;
    return;
  }
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height_for_width(width, minimum, natural);
  }
}

void ClipFrame::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->size_allocate(allocation);
  }
}

bool ClipFrame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cairo_t* c = cr->cobj();
  const int scale = std::max(1, get_scale_factor());
  // Held here: a frame drawn inside this one may start the cache over.
  if (auto mask =
          cachedClipMask(c, static_cast<int>(w), static_cast<int>(h), scale, shape_, radius_)) {
    // Small frames (avatars in a scrolling list) draw into a group masked by the shape:
    // clipping every paint to the curved edge costs several times more.
    cairo_push_group(c);
    Gtk::Bin::on_draw(cr);
    cairo_pop_group_to_source(c);
    cairo_mask_surface(c, mask.get(), 0, 0);
    return false;
  }
  cairo_save(c);
  traceClipShape(c, w, h, shape_, radius_);
  cairo_clip(c);
  Gtk::Bin::on_draw(cr);
  cairo_restore(c);
  return false;
}

}  // namespace ui
