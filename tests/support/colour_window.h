// A top-level window filled with one colour, for tests of what the desktop capture sees.
#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <string>

namespace testsupport {

class ColourWindow {
 public:
  ColourWindow(const std::string& title, double r, double g, double b) : rgb_{r, g, b} {
    window_.set_title(title);
    window_.set_default_size(400, 300);
    area_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      cr->set_source_rgb(rgb_[0], rgb_[1], rgb_[2]);
      cr->paint();
      return true;
    });
    window_.add(area_);
    window_.show_all();
  }
  void paint(double r, double g, double b) {
    rgb_[0] = r, rgb_[1] = g, rgb_[2] = b;
    area_.queue_draw();
  }
  Gtk::Window& window() { return window_; }

 private:
  double rgb_[3];
  Gtk::Window window_;
  Gtk::DrawingArea area_;
};

}  // namespace testsupport
