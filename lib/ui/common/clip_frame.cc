#include "ui/common/clip_frame.h"

#include <cmath>

#include "ui/common/draw.h"

namespace ui {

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
  cairo_save(c);
  if (shape_ == Shape::circle) {
    cairo_new_path(c);
    cairo_save(c);
    cairo_translate(c, w / 2, h / 2);
    cairo_scale(c, w / 2, h / 2);
    cairo_arc(c, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(c);
  } else {
    roundedRectanglePath(c, 0, 0, w, h, radius_);
  }
  cairo_clip(c);
  Gtk::Bin::on_draw(cr);
  cairo_restore(c);
  return false;
}

}  // namespace ui
