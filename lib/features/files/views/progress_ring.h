// The circular progress indicator of download rows, with the whole per cent in its middle.
#pragma once

#include <gtkmm/drawingarea.h>

namespace files {

// floor(fraction * 100).
int wholePercent(double fraction);

class ProgressRing : public Gtk::DrawingArea {
 public:
  explicit ProgressRing(int size = 32);
  void setValue(double value);
  double value() const { return value_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double value_ = 0;
};

}  // namespace files
