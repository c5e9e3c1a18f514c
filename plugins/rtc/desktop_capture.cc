/*
 * Turns a display capture request into its parsed constraints and then into the text of an
 * ximagesrc pipeline source.
 */
#include "plugins/rtc/desktop_capture.h"

#include <algorithm>

#include "plugins/rtc/media.h"

namespace plugins::rtc {

DisplayConstraints parseDisplayConstraints(const engine::Value& constraints) {
  DisplayConstraints out;
  const engine::Value& video = constraints["video"];
  const engine::Value& device = video["deviceId"];
  out.sourceId = device.isMap() ? device["exact"].asString() : device.asString();
  const int rate =
      constraintNumber(video["frameRate"], constraintNumber(video["mandatory"]["frameRate"], 0));
  // A rate of zero or less becomes 0, which sets no rate, and 240 is cut to 120.
  out.frameRate = rate > 0 ? std::min(rate, kMaxDisplayFrameRate) : 0;
  return out;
}

// A non-zero window wins over the area. An area at x 1920 that is 1280 wide gets endx 3199.
std::string displaySourceDescription(const CaptureTarget& t, int frameRate) {
  std::string source = "ximagesrc use-damage=false show-pointer=true";
  if (t.window) {
    source += " xid=" + std::to_string(t.window);
  } else {
    // endx and endy are the last pixel's, inclusive.
    source += " startx=" + std::to_string(t.x) + " starty=" + std::to_string(t.y) +
              " endx=" + std::to_string(t.x + t.width - 1) +
              " endy=" + std::to_string(t.y + t.height - 1);
  }
  if (frameRate > 0) source += " ! video/x-raw,framerate=" + std::to_string(frameRate) + "/1";
  return source;
}

}  // namespace plugins::rtc
