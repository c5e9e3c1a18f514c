// A container that, while grey mode is on, draws its content as the luminance of each
// pixel (0.2126 R + 0.7152 G + 0.0722 B into all three channels; alpha unchanged).
#pragma once

#include <gtkmm.h>

#include <cstdint>

namespace app {

class GrayFilterBin : public Gtk::EventBox {
 public:
  GrayFilterBin();
  void setGray(bool gray);
  bool gray() const { return gray_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool gray_ = false;
};

// Replaces every pixel of an ARGB32 image surface by its luminance grey.
void grayOutSurface(cairo_surface_t* image);

// One premultiplied ARGB32 pixel through the luminance matrix.
std::uint32_t luminancePixel(std::uint32_t argb);

}  // namespace app
