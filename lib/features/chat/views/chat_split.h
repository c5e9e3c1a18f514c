// The two split views of the chat page: a Gtk::Paned that thinks in weights (the first
// child's share of the extent) instead of pixels. The weight its rule computes for the
// extent is put back at every restore() and whenever the extent changes; a drag moves it
// within the limits and is reported with the new weights. Main loop only.
#pragma once

#include <gtkmm/paned.h>

#include <functional>

namespace chat {

// The left pane's share of the chat tab never goes below this, whatever the width or a drag.
inline constexpr double kLeftPaneWeightMin = 0.25;

// The left pane's share of the chat tab for an available width (window less the rail).
double computeLeftPaneWeight(double availableWidth);

class WeightedSplit : public Gtk::Paned {
 public:
  // The first child's weight stays within [firstMin, firstMax] however it is dragged.
  WeightedSplit(Gtk::Orientation orientation, double firstMin, double firstMax);
  ~WeightedSplit() override;

  // The first child's weight for an extent; every restore goes back to it (until set: 0.5).
  void setWeightRule(std::function<double(int extent)> rule);
  void restore();

  double firstWeight() const { return firstWeight_; }
  double secondWeight() const { return 1 - firstWeight_; }
  // Width or height, along the split's axis, in logical pixels (0 before allocation).
  int extent() const;

  // After a restore that had an extent: the extent.
  std::function<void(int extent)> onRestored;
  // After a drag: the extent and the second child's new weight.
  std::function<void(int extent, double secondWeight)> onDragged;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void applyWeight();
  void onPositionChanged();

  double firstMin_;
  double firstMax_;
  double computedWeight() const;

  std::function<double(int extent)> rule_;
  double firstWeight_ = 0.5;
  int lastExtent_ = 0;
  bool pendingRestore_ = true;
  bool settingPosition_ = false;
  sigc::connection restoreIdle_;
};

}  // namespace chat
