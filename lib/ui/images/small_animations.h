// Two small animations: the playing indicator (three bars on a red tile) and the shimmer
// sweep (a white band crossing its box once). Both run on core::clock().
#pragma once

#include <gtkmm/drawingarea.h>

#include "core/state/subscription.h"
#include "ui/common/animation.h"

namespace ui {

inline constexpr std::chrono::milliseconds kPlayingPeriod{800};
inline constexpr std::chrono::milliseconds kShimmerDuration{2000};

// 14 by 14; the bars follow a value running 0 -> 10 -> 0 every 1.6 s, stopped while the
// application is in the background.
class PlayingIndicator : public Gtk::DrawingArea {
 public:
  PlayingIndicator();

  // The animation value now (0..10) and the three bar heights it gives.
  double value() const;
  static void barHeights(double a, double heights[3]);
  bool running() const { return running_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;

 private:
  void setRunning(bool run);

  bool foreground_ = true;
  bool running_ = false;
  core::Clock::time_point started_{};
  double frozen_ = 0;
  core::Subscription lifecycle_;
  FrameTicker ticker_{*this};
};

// Fills its box; one sweep from -0.2 to 1.2 over 2 s when made (restart() runs another).
class ShimmerSweep : public Gtk::DrawingArea {
 public:
  ShimmerSweep();
  void restart();
  double value() const;
  // Whether the band is drawn at value v.
  static bool visibleAt(double v);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Tween sweep_{kShimmerDuration, kLinear};
  FrameTicker ticker_{*this};
};

}  // namespace ui
