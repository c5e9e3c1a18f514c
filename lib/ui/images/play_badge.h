// The round dark badge with a white play sign laid over video frames and thumbnails.
//
//   auto* badge = Gtk::make_managed<ui::PlayBadge>(48, 36);   // diameter, sign size
#pragma once

#include <gtkmm/drawingarea.h>

namespace ui {

class PlayBadge : public Gtk::DrawingArea {
 public:
  PlayBadge(int diameter, double signSize);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int diameter_;
  double signSize_;
};

}  // namespace ui
