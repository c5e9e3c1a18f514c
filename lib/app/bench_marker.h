// Start-up measurement: with LARKBAY_BENCH set, the application writes one line to standard
// output when the first frame showing the root view's content at the window's start-up
// size has been painted: "LARKBAY_BENCH first-frame <CLOCK_MONOTONIC microseconds>".
// Steps of the start before it are written as "LARKBAY_BENCH step <name> <microseconds>",
// so that the start-up bench can lay out where the time went.
#pragma once

#include <gtkmm.h>

namespace app {

inline constexpr const char* kBenchEnv = "LARKBAY_BENCH";

bool benchMarkersWanted();
// Writes the step line of `name` now (nothing without LARKBAY_BENCH).
void markStartStep(const char* name);
// Watches the toplevel of `content` until a frame at width x height has been painted.
void markFirstContentFrame(Gtk::Widget& content, int width, int height);

}  // namespace app
