// ClipFrame: a box of a fixed size whose child is painted inside a circle or a rounded
// rectangle (anti-aliased), as avatars and dialog cards need.
#pragma once

#include <gtkmm/bin.h>

namespace ui {

class ClipFrame : public Gtk::Bin {
 public:
  enum class Shape { circle, rounded };

  // width or height < 0: that side follows the child.
  ClipFrame(int width, int height, Shape shape, double cornerRadius = 0);

  void setCornerRadius(double r);
  Shape shape() const { return shape_; }
  double cornerRadius() const { return radius_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int width_;
  int height_;
  Shape shape_;
  double radius_;
};

}  // namespace ui
