// getDisplayMedia of the WebRTC engine: a screen's area or a window captured by ximagesrc,
// named by the desktop source id that "getDesktopSources" gave.
//
//   constraints: {video: {deviceId: {exact: id} | id, frameRate?, mandatory: {frameRate?}}}
//
// The frame rate is the one asked for (1 to 120), or what the source delivers.
#pragma once

#include <string>

#include "engine/value.h"
#include "plugins/rtc/desktop_sources.h"

namespace plugins::rtc {

inline constexpr int kMaxDisplayFrameRate = 120;

struct DisplayConstraints {
  std::string sourceId;
  int frameRate = 0;  // 0: as the source delivers
};

DisplayConstraints parseDisplayConstraints(const engine::Value& constraints);

// The capture pipeline's source part for `target`; built from numbers only.
std::string displaySourceDescription(const CaptureTarget& target, int frameRate);

}  // namespace plugins::rtc
