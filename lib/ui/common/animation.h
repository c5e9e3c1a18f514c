// Tweens for the kit's small animations, on core::clock() so tests drive them by hand.
//
//   ui::Tween fade{std::chrono::milliseconds(500), ui::kEaseIn};
//   fade.start();                         // 0 -> 1 from now
//   double t = fade.value();              // eased progress, 1 once finished
//   ticker_.ensure([this] { return fade_.running(); });  // redraw every frame until it ends
#pragma once

#include <chrono>
#include <functional>

#include "core/async/clock.h"

namespace Gtk {
class Widget;
}

namespace ui {

// A cubic Bézier timing curve from (0,0) to (1,1) with control points (x1,y1), (x2,y2).
struct CubicCurve {
  double x1, y1, x2, y2;
  double transform(double t) const;
};

inline constexpr CubicCurve kLinear{0, 0, 1, 1};
inline constexpr CubicCurve kEaseIn{0.42, 0, 1, 1};
inline constexpr CubicCurve kEaseOut{0, 0, 0.58, 1};
inline constexpr CubicCurve kEaseInOut{0.42, 0, 0.58, 1};

class Tween {
 public:
  Tween(std::chrono::milliseconds duration, CubicCurve curve)
      : duration_(duration), curve_(curve) {}

  // Runs from `from` (0..1) towards 1 (forward) or 0 (reverse), at the same speed.
  void start(double from = 0.0, bool reverse = false);
  void stop();  // keeps the current value
  void jumpTo(double t);

  bool running() const;
  // Linear progress 0..1 and the eased value.
  double progress() const;
  double value() const { return curve_.transform(progress()); }

 private:
  std::chrono::milliseconds duration_;
  CubicCurve curve_;
  double from_ = 0.0;
  bool reverse_ = false;
  bool running_ = false;
  core::Clock::time_point started_{};
};

// Redraws a widget on every frame clock tick while a condition holds. A member of the widget
// it drives; at most one tick callback at a time, removed with the ticker.
class FrameTicker {
 public:
  explicit FrameTicker(Gtk::Widget& widget) : widget_(widget) {}
  ~FrameTicker();
  FrameTicker(const FrameTicker&) = delete;
  FrameTicker& operator=(const FrameTicker&) = delete;

  // Redraws now and on every frame while `running()` is true (checked per frame), then
  // once more. `onFrame` (optional) runs before each redraw. Replaces an earlier condition.
  void ensure(std::function<bool()> running, std::function<void()> onFrame = {});
  void stop();

 private:
  Gtk::Widget& widget_;
  std::function<bool()> running_;
  std::function<void()> onFrame_;
  unsigned id_ = 0;
};

}  // namespace ui
