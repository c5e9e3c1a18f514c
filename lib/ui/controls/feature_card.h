// FeatureCard: the dashboard's fixed-height card with an icon tile, a title and a two-line
// description. Under the pointer its border, fill and shadow turn to a tinted look, fading
// both ways over 200 ms (ease-in-out). It takes no taps and sets no cursor; the dashboard
// wraps it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/common/animation.h"
#include "ui/theme/palette.h"

namespace ui {

inline constexpr int kFeatureCardHeight = 118;
inline constexpr std::chrono::milliseconds kFeatureCardFade{200};

class FeatureCard : public Gtk::EventBox {
 public:
  // `iconAsset`: an asset path ("images/...") or an absolute file path.
  FeatureCard(const std::string& iconAsset, const std::string& title,
              const std::string& description, int width);

  bool hovered() const { return hovered_; }
  // The decoration now: 0 plain .. 1 hovered.
  double tint() const { return fade_.value(); }
  Gtk::Label& description() { return description_; }

  struct Look {
    Argb border;
    Argb fill;
    Argb shadow;  // 0: none
  };
  static Look plainLook();
  static Look hoveredLook();

 protected:
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  class Surface;
  void setHovered(bool hovered);

  bool hovered_ = false;
  Tween fade_{kFeatureCardFade, kEaseInOut};
  FrameTicker ticker_{*this};
  Surface* surface_ = nullptr;
  Gtk::Label title_;
  Gtk::Label description_;
};

}  // namespace ui
