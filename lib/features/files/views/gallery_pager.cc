/*
 * Shows one page at a time out of a row of equally wide ones and slides sideways between them.
 * Widgets are built on demand and held by key for the current page, its neighbours and, during a
 * slide, the pages in between. setCount() and jumpTo() move at once, while slideTo() animates.
 * Each path picks the pages to hold and queues an allocation, where position() turns the slide's
 * state into offsets.
 */
#include "features/files/views/gallery_pager.h"

#include <gdkmm/window.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace files {

GalleryPager::GalleryPager(KeyOf keyOf, Build build)
    : keyOf_(std::move(keyOf)), build_(std::move(build)) {
  // With a window of its own, the pager clips the neighbouring pages that are placed outside its
  // bounds.
  set_has_window(true);
  set_redraw_on_allocate(false);
  set_hexpand(true);
  set_vexpand(true);
}

GalleryPager::~GalleryPager() {
  std::vector<Gtk::Widget*> children;
  for (auto& [key, held] : pages_) children.push_back(held.widget);
  // Emptied before unparenting, so that forall_vfunc() no longer reports widgets that are being
  // let go.
  pages_.clear();
  for (Gtk::Widget* w : children) w->unparent();
}

// Pages whose key still exists keep their widget and just get their new index. A count of 0 drops
// them all, as the range in holdPages() is then empty.
void GalleryPager::setCount(int count, int page) {
  slide_.stop();
  count_ = std::max(0, count);
  page_ = count_ == 0 ? 0 : std::clamp(page, 0, count_ - 1);
  slideFrom_ = page_;
  holdPages(page_, page_);
  queue_allocate();
}

void GalleryPager::jumpTo(int page) {
  if (count_ == 0) return;
  slide_.stop();
  page_ = std::clamp(page, 0, count_ - 1);
  slideFrom_ = page_;
  holdPages(page_, page_);
  queue_allocate();
}

void GalleryPager::slideTo(int page) {
  if (count_ == 0) return;
  page = std::clamp(page, 0, count_ - 1);
  if (page == page_) return;
  slideFrom_ = page_;
  // page_ is the target from the start; position() covers the way there. From 2 to 5 with the
  // slide at 0.5 it gives 3.5.
  page_ = page;
  holdPages(std::min(slideFrom_, page_), std::max(slideFrom_, page_));
  slide_.start();
  ticker_.ensure([this] { return slide_.running(); },
                 [this] {
                   queue_allocate();
                   // Once the slide ends, the pages passed on the way are released.
                   if (!slide_.running()) holdPages(page_, page_);
                 });
}

double GalleryPager::position() const {
  if (!slide_.running()) return page_;
  return slideFrom_ + (page_ - slideFrom_) * slide_.value();
}

Gtk::Widget* GalleryPager::pageWidget(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  auto it = pages_.find(keyOf_(index));
  return it == pages_.end() ? nullptr : it->second.widget;
}

// Holds from..to plus one page on either side, cut to the valid range: (2, 5) with six pages holds
// 1 to 5. Equal keys share one widget, placed at the last such index.
void GalleryPager::holdPages(int from, int to) {
  std::map<std::string, Held> kept;
  std::map<std::string, int> wanted;
  for (int i = std::max(0, from - 1); i <= std::min(count_ - 1, to + 1); ++i) wanted[keyOf_(i)] = i;
  std::vector<Gtk::Widget*> dropped;
  for (auto& [key, held] : pages_) {
    if (auto it = wanted.find(key); it != wanted.end()) {
      kept[key] = Held{held.widget, it->second};
    } else {
      dropped.push_back(held.widget);
    }
  }
  pages_ = std::move(kept);
  for (Gtk::Widget* w : dropped) {
    w->unparent();  // a managed page goes with its last reference
  }
  for (const auto& [key, index] : wanted) {
    if (pages_.contains(key)) continue;
    Gtk::Widget* w = build_(index);
    // A page that could not be built is not recorded, so the next call tries it again.
    if (!w) continue;
    pages_[key] = Held{w, index};
    w->set_parent(*this);
    w->show();
  }
  queue_allocate();
}

void GalleryPager::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // Iterates over a copy, because the callback may remove a child and so erase it from pages_.
  std::vector<Gtk::Widget*> children;
  for (auto& [key, held] : pages_) children.push_back(held.widget);
  for (Gtk::Widget* w : children) callback(w->gobj(), data);
}

void GalleryPager::on_remove(Gtk::Widget* child) {
  for (auto it = pages_.begin(); it != pages_.end(); ++it) {
    if (it->second.widget != child) continue;
    pages_.erase(it);
    child->unparent();
    return;
  }
}

GType GalleryPager::child_type_vfunc() const { return Gtk::Widget::get_type(); }

void GalleryPager::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = 1;
}

void GalleryPager::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = 1;
}

void GalleryPager::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (window_) {
    window_->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                         allocation.get_height());
  }
  const int w = allocation.get_width();
  const double at = position();
  for (auto& [key, held] : pages_) {
    Gtk::Widget* child = held.widget;
    const int index = held.index;
    int minimum = 0;
    int natural = 0;
    child->get_preferred_width(minimum, natural);  // GTK wants a measure before allocating
    child->get_preferred_height(minimum, natural);
    // Offsets are relative to the pager's own window. At position 2.5 and width 800, page 3 starts
    // at 400 and page 2 at -400.
    Gtk::Allocation a(static_cast<int>(std::lround((index - at) * w)), 0, w,
                      allocation.get_height());
    child->size_allocate(a);
  }
}

// Creates the window itself and does not call the base handler, as GTK's default realize is meant
// for widgets without their own window.
void GalleryPager::on_realize() {
  set_realized(true);
  if (!window_) {
    GdkWindowAttr attributes{};
    const Gtk::Allocation a = get_allocation();
    attributes.x = a.get_x();
    attributes.y = a.get_y();
    attributes.width = a.get_width();
    attributes.height = a.get_height();
    attributes.event_mask = get_events() | Gdk::EXPOSURE_MASK;
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gtk_widget_get_visual(Gtk::Widget::gobj());
    window_ = Gdk::Window::create(get_parent_window(), &attributes,
                                  GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    set_window(window_);
    register_window(window_);
  }
}

void GalleryPager::on_unrealize() {
  // Drops this reference before the base class destroys the window; the empty pointer makes the
  // next on_realize() create a new one.
  window_.reset();
  Gtk::Container::on_unrealize();
}

}  // namespace files
