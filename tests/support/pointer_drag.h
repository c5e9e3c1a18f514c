// A real pointer drag for the drag-and-drop tests, as an xdotool script: press at `from`,
// move in eight steps to `to`, pause `holdSeconds` there and release.
#pragma once

#include <glib.h>
#include <gtkmm/widget.h>

#include <string>
#include <utility>

#include "tests/support/loop.h"

namespace testsupport {

inline std::string pointerDragScript(std::pair<int, int> from, std::pair<int, int> to,
                                     double holdSeconds = 0.8) {
  std::string s = "xdotool mousemove " + std::to_string(from.first) + " " +
                  std::to_string(from.second) + " sleep 0.2 mousedown 1 sleep 0.2";
  for (int step = 1; step <= 8; ++step) {
    s += " mousemove " + std::to_string(from.first + (to.first - from.first) * step / 8) + " " +
         std::to_string(from.second + (to.second - from.second) * step / 8) + " sleep 0.1";
  }
  // A last small move after the pause: the drag source sends a position only once the target
  // answered the previous one, so on a busy machine the drop could carry an earlier position.
  s += " sleep " + std::to_string(holdSeconds) + " mousemove_relative -- 1 0 sleep 0.2" +
       " mousemove " + std::to_string(to.first) + " " + std::to_string(to.second) +
       " sleep 0.4 mouseup 1 sleep 0.3";
  return s;
}

// A real pointer click at `at` (screen coordinates), for what a synthesised event would not
// prove: which window the display hands the press to.
inline std::string pointerClickScript(std::pair<int, int> at) {
  return "xdotool mousemove " + std::to_string(at.first) + " " + std::to_string(at.second) +
         " sleep 0.2 click 1 sleep 0.3";
}

// The centre of `widget` on the screen.
inline std::pair<int, int> screenCentreOf(Gtk::Widget& widget) {
  int wx = 0, wy = 0;
  widget.translate_coordinates(*widget.get_toplevel(), 0, 0, wx, wy);
  int tx = 0, ty = 0;
  widget.get_toplevel()->get_window()->get_origin(tx, ty);
  return {tx + wx + widget.get_allocated_width() / 2, ty + wy + widget.get_allocated_height() / 2};
}

// Runs a pointer script in the background and the main loop until it has ended; false when
// it could not start.
inline bool runPointerScript(const std::string& script) {
  GPid pid = 0;
  const gchar* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                     GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid, nullptr)) {
    return false;
  }
  bool ended = false;
  g_child_watch_add(
      pid,
      +[](GPid p, gint, gpointer data) {
        g_spawn_close_pid(p);
        *static_cast<bool*>(data) = true;
      },
      &ended);
  const bool done = runLoopUntil([&] { return ended; });
  drainLoop();
  return done;
}

// Waits until the window `widget` is in holds still on the screen (a window manager may
// still move its frame after the map).
inline void waitWindowStill(Gtk::Widget& widget) {
  int lastX = -1, lastY = -1, still = 0;
  runLoopUntil(
      [&] {
        int x = 0, y = 0;
        widget.get_toplevel()->get_window()->get_origin(x, y);
        still = (x == lastX && y == lastY) ? still + 1 : 0;
        lastX = x;
        lastY = y;
        if (still < 5) g_usleep(20000);
        return still >= 5;
      },
      std::chrono::seconds(3));
}

}  // namespace testsupport
