#include "ui/common/max_size_bin.h"

#include <algorithm>

namespace ui {

MaxSizeBin::MaxSizeBin(int maxWidth, int maxHeight, bool clip)
    : maxWidth_(maxWidth), maxHeight_(maxHeight), clip_(clip) {
  set_has_window(false);
}

Gtk::SizeRequestMode MaxSizeBin::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void MaxSizeBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* c = get_child();
  if (!c || !c->get_visible()) return;
  c->get_preferred_width(minimum, natural);
  minimum = capWidth(minimum);
  natural = capWidth(natural);
}

void MaxSizeBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minW = 0, natW = 0;
  get_preferred_width_vfunc(minW, natW);
  get_preferred_height_for_width_vfunc(natW, minimum, natural);
}

void MaxSizeBin::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  const Gtk::Widget* c = get_child();
  if (!c || !c->get_visible()) return;
  c->get_preferred_height_for_width(capWidth(width), minimum, natural);
  minimum = capHeight(minimum);
  natural = capHeight(natural);
}

void MaxSizeBin::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void MaxSizeBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  overflowing_ = false;
  Gtk::Widget* c = get_child();
  if (!c || !c->get_visible()) return;
  Gtk::Allocation inner = allocation;
  inner.set_width(capWidth(allocation.get_width()));
  if (c->get_halign() == Gtk::ALIGN_END) {
    inner.set_x(allocation.get_x() + allocation.get_width() - inner.get_width());
  } else if (c->get_halign() == Gtk::ALIGN_CENTER) {
    inner.set_x(allocation.get_x() + (allocation.get_width() - inner.get_width()) / 2);
  }
  if (clip_) {
    int minH = 0, natH = 0;
    c->get_preferred_height_for_width(inner.get_width(), minH, natH);
    overflowing_ = maxHeight_ >= 0 && natH > maxHeight_;
    inner.set_height(std::max(allocation.get_height(), natH));
  }
  c->size_allocate(inner);
  // Damage and drawing stay inside the box, also for a child taller than it.
  if (clip_) set_clip(allocation);
}

bool MaxSizeBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (clip_) {
    cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
    cr->clip();
  }
  return Gtk::Bin::on_draw(cr);
}

}  // namespace ui
