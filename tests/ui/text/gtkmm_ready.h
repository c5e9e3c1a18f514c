// gtkmm wrappers need their type tables even when the test main initialised plain GTK.
#pragma once

#include <gtkmm/container.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <functional>

#include "tests/support/loop.h"

namespace testsupport {

inline bool gtkmmReady() {
  if (!haveDisplay()) return false;
  Gtk::Main::init_gtkmm_internals();
  return true;
}

// Runs the pending size negotiation of a window now (the frame clock would do it at its
// next layout phase), then the events it caused.
inline void layoutNow(Gtk::Window& window) {
  for (int i = 0; i < 3; ++i) {
    drainLoop();
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  }
  drainLoop();
}

// Every widget of a tree, depth first.
inline void forEachWidget(Gtk::Widget& w, const std::function<void(Gtk::Widget&)>& f) {
  f(w);
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) forEachWidget(*child, f);
  }
}

}  // namespace testsupport
