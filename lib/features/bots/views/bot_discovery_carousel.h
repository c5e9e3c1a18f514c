// BotBannerCarousel: the bot tab's banners, 200 high, sliding sideways in a loop. The
// current banner takes 80 % of the width, its neighbours show beside it at 85 % of its
// size. It advances by itself every 3000 ms (a 300 ms ease on core::clock()) until the user
// drags it with the mouse, a finger or the touchpad; then it stays where the user leaves
// it. A tap on a banner (not the end of a drag) reports the banner. Main loop only.
#pragma once

#include <gtkmm/fixed.h>
#include <gtkmm/gesturedrag.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/clock.h"
#include "ui/common/animation.h"

namespace bots {

inline constexpr int kBannerHeight = 200;
inline constexpr double kBannerViewport = 0.8;
inline constexpr double kBannerNeighbourScale = 0.85;
inline constexpr std::chrono::milliseconds kBannerInterval{3000};
inline constexpr std::chrono::milliseconds kBannerTransition{300};

class BotBannerCarousel : public Gtk::Fixed {
 public:
  BotBannerCarousel(std::vector<nlohmann::json> banners,
                    std::function<void(const nlohmann::json&)> onTap);
  ~BotBannerCarousel() override;

  int count() const { return static_cast<int>(banners_.size()); }
  // The banner that is, or is sliding into, the middle.
  int currentIndex() const;
  bool autoplay() const { return autoplay_; }
  // The pages, in banner order (for tests and the accessibility walk).
  const std::vector<Gtk::Widget*>& pages() const { return pages_; }
  // The scale a page is drawn at now (1 in the middle, 0.85 beside it).
  double pageScale(int index) const;

  // What the pointer and touchpad do, callable by tests.
  void dragBy(double dx);
  void endDrag();

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  Gtk::Widget* buildPage(const nlohmann::json& banner, int index);
  void scheduleAdvance();
  void slideTo(double target);
  double position() const;
  // The signed distance in pages from the middle, wrapped into the loop.
  double distance(int index) const;
  void placePages();
  void stopAutoplay();

  std::vector<nlohmann::json> banners_;
  std::function<void(const nlohmann::json&)> onTap_;
  std::vector<Gtk::Widget*> pages_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  ui::Tween slide_{kBannerTransition, ui::kEaseInOut};
  ui::FrameTicker ticker_{*this};
  core::TimerHandle advance_;
  core::TimerHandle touchpadSettle_;
  sigc::connection tapGuard_;
  double from_ = 0;  // position where the running slide started
  double to_ = 0;    // and where it ends; the resting position when none runs
  double dragStart_ = 0;
  double dragged_ = 0;  // pixels of the drag in progress
  bool dragging_ = false;
  bool swallowTap_ = false;
  bool autoplay_ = true;
};

}  // namespace bots
