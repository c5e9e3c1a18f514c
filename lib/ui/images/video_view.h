// VideoView: draws the frames of an engine texture (a video or a camera a plugin decodes),
// fitted into its allocation with the frame's proportions on a black ground, and redraws
// when the texture has a new frame. An id that is not registered draws the ground only.
//
//   auto* view = Gtk::make_managed<ui::VideoView>(controller->textureId());
#pragma once

#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <memory>

namespace engine {
class PixelTexture;
}

namespace ui {

class VideoView : public Gtk::DrawingArea {
 public:
  explicit VideoView(std::int64_t textureId = -1);
  ~VideoView() override;

  void setTexture(std::int64_t textureId);
  std::int64_t textureId() const { return textureId_; }
  // Frames drawn so far (tests).
  std::uint64_t framesDrawn() const { return framesDrawn_; }
  // Width of the frame drawn last ÷ its height; 0 before the first.
  double frameAspect() const { return aspect_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void detach();

  std::int64_t textureId_ = -1;
  std::shared_ptr<engine::PixelTexture> texture_;
  int listenerToken_ = 0;
  std::uint64_t framesDrawn_ = 0;
  double aspect_ = 0;
};

}  // namespace ui
