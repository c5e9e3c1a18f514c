// MaxSizeBin: caps its child's size. The child is offered at most `maxWidth` and its height
// is reported as at most `maxHeight` (negative: no limit). With `clip`, a child taller
// than the cap keeps its full height and is cut at the cap, as a box that hides the rest
// of its content; overflowing() tells whether anything is cut.
#pragma once

#include <gtkmm/bin.h>

#include <algorithm>

namespace ui {

class MaxSizeBin : public Gtk::Bin {
 public:
  MaxSizeBin(int maxWidth, int maxHeight = -1, bool clip = false);

  int maxWidth() const { return maxWidth_; }
  int maxHeight() const { return maxHeight_; }
  // With clip: whether the child's height at the allocated width exceeds the cap.
  bool overflowing() const { return overflowing_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int capWidth(int w) const { return maxWidth_ >= 0 ? std::min(w, maxWidth_) : w; }
  int capHeight(int h) const { return maxHeight_ >= 0 ? std::min(h, maxHeight_) : h; }

  int maxWidth_;
  int maxHeight_;
  bool clip_;
  bool overflowing_ = false;
};

}  // namespace ui
