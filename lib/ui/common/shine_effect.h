// ShineEffect: a diagonal light band (transparent, white, transparent) that sweeps across
// its box from the bottom-left towards the top-right, pauses, and sweeps again. Laid over
// a member's name. The band follows core::clock(); frames are requested only while the
// widget is mapped, so a scrolled-away or hidden name costs nothing.
//
//   auto* shine = Gtk::make_managed<ui::ShineEffect>();
//   shine->setMask([label](cairo_t* cr) { ...draw the text... });  // light the letters only
//   overlay.add_overlay(*shine);
#pragma once

#include <cairo.h>
#include <gtkmm/drawingarea.h>

#include <chrono>
#include <functional>

#include "ui/common/animation.h"

namespace ui {

inline constexpr std::chrono::milliseconds kShineSweep{2000};
inline constexpr std::chrono::milliseconds kShinePause{1500};
inline constexpr double kShineFrom = -0.2;
inline constexpr double kShineTo = 1.2;
inline constexpr double kShineHalfBand = 0.1;

class ShineEffect : public Gtk::DrawingArea {
 public:
  // Draws, in the widget's coordinates, the shape the band lights; without one the band
  // covers the whole box.
  using MaskPainter = std::function<void(cairo_t*)>;

  ShineEffect();

  void setMask(MaskPainter painter) { mask_ = std::move(painter); }

  // The band's centre along the diagonal (0 bottom-left, 1 top-right) now; kShineTo while
  // the effect pauses between sweeps.
  double value() const;
  // Whether the band is drawn at value v.
  static bool visibleAt(double v);
  // True from map to unmap: frames are requested during a sweep and a timer waits out
  // the pause; both stop when the widget is unmapped.
  bool running() const { return running_; }
  bool sweeping() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void resume();
  double phaseMillis() const;

  core::Clock::time_point started_;
  core::TimerHandle nextSweep_;
  MaskPainter mask_;
  bool running_ = false;
  FrameTicker ticker_{*this};
};

}  // namespace ui
