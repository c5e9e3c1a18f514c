#include "ui/lists/anchored_list.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <utility>

#include "ui/lists/scroll_corrections.h"

namespace ui {

namespace {
constexpr const char* kAnchoredKey = "ui-anchored-list-physics";
}

AnchoredListPhysics::AnchoredListPhysics(Gtk::ScrolledWindow& list)
    : list_(list), adjustment_(list.get_vadjustment()->gobj()) {
  g_object_ref(adjustment_);
  g_object_set_data(G_OBJECT(list_.gobj()), kAnchoredKey, this);
  auto adj = list_.get_vadjustment();
  lastUpper_ = adj->get_upper();
  lastPage_ = adj->get_page_size();
  offset_ = std::max(0.0, lastUpper_ - lastPage_ - adj->get_value());
  valueChanged_ = adj->signal_value_changed().connect([this] { onValueChanged(); });
  changed_ = adj->signal_changed().connect([this] { onDimensionsChanged(); });
  if (Gtk::Widget* content = list_.get_child()) {
    allocated_ = content->signal_size_allocate().connect(
        [this](Gtk::Allocation&) { onContentAllocated(); }, true);
  }
}

AnchoredListPhysics::~AnchoredListPhysics() {
  valueChanged_.disconnect();
  changed_.disconnect();
  allocated_.disconnect();
  if (g_object_get_data(G_OBJECT(list_.gobj()), kAnchoredKey) == this) {
    g_object_set_data(G_OBJECT(list_.gobj()), kAnchoredKey, nullptr);
  }
  g_object_unref(adjustment_);
}

double AnchoredListPhysics::adjustedOffset(GtkAdjustment* position, double ordinary,
                                           double maxExtent) {
  const double correction = pendingScrollCorrections().get(position);
  if (correction == 0.0) return ordinary;
  pendingScrollCorrections().take(position);
  return std::clamp(ordinary + correction, 0.0, std::max(0.0, maxExtent));
}

void AnchoredListPhysics::onValueChanged() {
  if (applying_) return;
  const double upper = gtk_adjustment_get_upper(adjustment_);
  const double page = gtk_adjustment_get_page_size(adjustment_);
  // A value change that comes with new dimensions is GTK clamping, not the user scrolling.
  if (upper != lastUpper_ || page != lastPage_) return;
  offset_ = std::max(0.0, upper - page - gtk_adjustment_get_value(adjustment_));
}

void AnchoredListPhysics::onDimensionsChanged() {
  const double upper = gtk_adjustment_get_upper(adjustment_);
  const double page = gtk_adjustment_get_page_size(adjustment_);
  if (upper == lastUpper_ && page == lastPage_) return;
  lastUpper_ = upper;
  lastPage_ = page;
  dimensionsChanged_ = true;
  const double maxExtent = std::max(0.0, upper - page);
  setOffset(adjustedOffset(adjustment_, std::min(offset_, maxExtent), maxExtent), maxExtent);
}

void AnchoredListPhysics::onContentAllocated() {
  if (!std::exchange(dimensionsChanged_, false)) return;
  const double maxExtent = std::max(0.0, lastUpper_ - lastPage_);
  setOffset(adjustedOffset(adjustment_, offset_, maxExtent), maxExtent);
}

void AnchoredListPhysics::setOffset(double offset, double maxExtent) {
  offset_ = offset;
  applying_ = true;
  gtk_adjustment_set_value(adjustment_, maxExtent - offset_);
  applying_ = false;
}

GtkAdjustment* findAnchoredList(Gtk::Widget& from) {
  for (GtkWidget* w = gtk_widget_get_parent(from.gobj()); w; w = gtk_widget_get_parent(w)) {
    if (!GTK_IS_SCROLLED_WINDOW(w)) continue;
    if (auto* physics =
            static_cast<AnchoredListPhysics*>(g_object_get_data(G_OBJECT(w), kAnchoredKey))) {
      return physics->position();
    }
  }
  return nullptr;
}

}  // namespace ui
