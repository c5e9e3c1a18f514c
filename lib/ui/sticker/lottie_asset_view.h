// LottieAssetView: one of the application's own Lottie animations (under assets/), drawn
// centred in a box of the given size.
//
//   auto* cloud = Gtk::make_managed<ui::LottieAssetView>("images/lottie/cloud_line.json", 30, 20);
//   cloud->setPlaying(true);   // false: back to its first frame, held still
//
// The document is small and ours, so it is read when the view is made. It plays at its own
// frame rate, repeating, while it is playing and on screen (the app's clock drives it). A
// file that is missing or not a Lottie document leaves the box empty and is logged once.
#pragma once

#include <gtkmm/drawingarea.h>

#include <memory>
#include <string>

#include "core/async/clock.h"
#include "ui/sticker/lottie_frame.h"

namespace ui {

class LottieAssetView : public Gtk::DrawingArea {
 public:
  LottieAssetView(const std::string& asset, int width, int height);
  ~LottieAssetView() override;

  void setPlaying(bool playing);
  bool playing() const { return playing_; }
  bool loaded() const { return animation_ != nullptr; }
  std::size_t frameIndex() const { return frame_; }
  std::size_t totalFrames() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void schedule();
  void render();

  int width_;
  int height_;
  std::unique_ptr<rlottie::Animation> animation_;
  std::chrono::milliseconds frameInterval_{0};
  bool playing_ = false;
  std::size_t frame_ = 0;
  LottieSurface surface_;
  core::TimerHandle timer_;
};

}  // namespace ui
