// webrtcbin's statistics as W3C reports: {id, type, timestamp (microseconds), fields in
// lower camel case}. What webrtcbin leaves out of the RTP reports (frame size, rate and
// counts) is added from what the pipeline measured; nothing else is made up.
#pragma once

#include <gst/gst.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/value.h"
#include "plugins/rtc/media.h"

namespace plugins::webrtc {

engine::ValueList statsReports(const GstStructure* reply);

// "bytes-received" -> "bytesReceived".
std::string camelCase(const std::string& hyphenated);

// Per direction, (kind, counters) of each sending / receiving track, in order.
using MeasuredTracks = std::vector<std::pair<std::string, rtc::FrameCounters>>;
void addMeasuredFields(engine::ValueList& reports, const MeasuredTracks& sent,
                       const MeasuredTracks& received);

}  // namespace plugins::webrtc
