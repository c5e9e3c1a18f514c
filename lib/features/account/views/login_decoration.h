// The right-hand picture of the sign-in page: the backdrop, and the illustration over its
// lower part, both sized from the window height.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>

namespace account {

class LoginDecoration : public Gtk::DrawingArea {
 public:
  LoginDecoration();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> backdrop_;
  Glib::RefPtr<Gdk::Pixbuf> illustration_;
};

}  // namespace account
