#include "features/chat/views/chat_split.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

namespace chat {

namespace {

constexpr double kNarrowWidth = 1400;  // up to this width the left pane keeps its full share
constexpr double kLeftWeight = 0.3;
constexpr double kEvenWeight = 0.5;

}  // namespace

double computeLeftPaneWeight(double availableWidth) {
  if (availableWidth <= kNarrowWidth) return kLeftWeight;
  return std::clamp(kNarrowWidth / availableWidth * kLeftWeight, kLeftPaneWeightMin, kLeftWeight);
}

WeightedSplit::WeightedSplit(Gtk::Orientation orientation, double firstMin, double firstMax)
    : Gtk::Paned(orientation), firstMin_(firstMin), firstMax_(firstMax) {
  property_position().signal_changed().connect([this] { onPositionChanged(); });
}

WeightedSplit::~WeightedSplit() { restoreIdle_.disconnect(); }

void WeightedSplit::setWeightRule(std::function<double(int extent)> rule) {
  rule_ = std::move(rule);
  restore();
}

double WeightedSplit::computedWeight() const {
  const double weight = rule_ ? rule_(lastExtent_) : kEvenWeight;
  return std::clamp(weight, firstMin_, firstMax_);
}

void WeightedSplit::restore() {
  firstWeight_ = computedWeight();
  pendingRestore_ = true;
  if (extent() > 0) {
    applyWeight();
    pendingRestore_ = false;
    if (onRestored) onRestored(extent());
  }
}

int WeightedSplit::extent() const { return lastExtent_; }

void WeightedSplit::on_size_allocate(Gtk::Allocation& allocation) {
  const int extent = get_orientation() == Gtk::ORIENTATION_HORIZONTAL ? allocation.get_width()
                                                                      : allocation.get_height();
  const bool resized = extent != lastExtent_;
  lastExtent_ = extent;
  // GTK moves the divider itself when the size changes (by its resize flags); its moves
  // are not drags.
  settingPosition_ = true;
  Gtk::Paned::on_size_allocate(allocation);
  settingPosition_ = false;
  // A new size is a new layout: back to the computed weight. A position set during an
  // allocation would not reach the children, so it is set right after this one.
  if (extent > 0 && (resized || pendingRestore_)) {
    pendingRestore_ = false;
    restoreIdle_.disconnect();
    restoreIdle_ = Glib::signal_idle().connect([this] {
      restore();
      return false;
    });
  }
}

void WeightedSplit::applyWeight() {
  settingPosition_ = true;
  set_position(static_cast<int>(std::lround(firstWeight_ * lastExtent_)));
  settingPosition_ = false;
}

void WeightedSplit::onPositionChanged() {
  if (settingPosition_ || lastExtent_ <= 0) return;
  const double dragged = static_cast<double>(get_position()) / lastExtent_;
  firstWeight_ = std::clamp(dragged, firstMin_, firstMax_);
  if (firstWeight_ != dragged) applyWeight();
  if (onDragged) onDragged(lastExtent_, secondWeight());
}

}  // namespace chat
