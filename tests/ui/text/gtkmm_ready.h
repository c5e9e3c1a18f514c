// gtkmm wrappers need their type tables even when the test main initialised plain GTK.
#pragma once

#include <gtkmm/main.h>

#include "tests/support/loop.h"

namespace testsupport {

inline bool gtkmmReady() {
  if (!haveDisplay()) return false;
  Gtk::Main::init_gtkmm_internals();
  return true;
}

}  // namespace testsupport
