// A real pointer drag for the drag-and-drop tests, as an xdotool script: press at `from`,
// move in eight steps to `to`, pause `holdSeconds` there and release.
#pragma once

#include <string>
#include <utility>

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

}  // namespace testsupport
