// VideoView: draws the frames of an engine texture (a video or a camera a plugin decodes),
// with the frame's proportions on a black ground, and redraws when the texture has a new
// frame. An id that is not registered draws the ground only. The frame fits inside the
// allocation (contain) or fills it, cut at the edges (cover); a camera preview is drawn
// mirrored. A producer that scales frames itself hears the drawn size.
//
//   auto* view = Gtk::make_managed<ui::VideoView>(controller->textureId());
//   view->setFit(ui::VideoView::Fit::Cover);
//   view->setMirrored(true);
//   view->setDrawnSizeListener([](int w, int h) { renderer.setSize(w, h, true).detach(); });
#pragma once

#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {
class PixelTexture;
struct PixelFrame;
}

namespace ui {

class VideoView : public Gtk::DrawingArea {
 public:
  explicit VideoView(std::int64_t textureId = -1);
  ~VideoView() override;

  enum class Fit { Contain, Cover };

  void setTexture(std::int64_t textureId);
  std::int64_t textureId() const { return textureId_; }
  void setFit(Fit fit);
  Fit fit() const { return fit_; }
  // Left and right swapped, as a mirror shows the user.
  void setMirrored(bool mirrored);
  bool mirrored() const { return mirrored_; }
  // Called with the allocation in device pixels when it changes (and at once when set).
  void setDrawnSizeListener(std::function<void(int width, int height)> listener);
  // Frames drawn so far (tests).
  std::uint64_t framesDrawn() const { return framesDrawn_; }
  // Width of the frame drawn last ÷ its height; 0 before the first.
  double frameAspect() const { return aspect_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void detach();
  void keep(std::shared_ptr<const engine::PixelFrame> frame);
  void lendBuffers(int width, int height);

  std::int64_t textureId_ = -1;
  std::shared_ptr<engine::PixelTexture> texture_;
  std::shared_ptr<const engine::PixelFrame> held_;
  int listenerToken_ = 0;
  std::uint64_t framesDrawn_ = 0;
  double aspect_ = 0;
  Fit fit_ = Fit::Contain;
  bool mirrored_ = false;
  std::function<void(int, int)> sizeListener_;
  int reportedWidth_ = -1;
  int reportedHeight_ = -1;
  void reportSize();
};

}  // namespace ui
