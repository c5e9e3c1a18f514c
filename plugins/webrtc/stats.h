// webrtcbin's statistics as W3C reports: {id, type, timestamp (microseconds), fields in
// lower camel case}. What webrtcbin leaves out of the RTP reports (frame size, rate and
// counts) is added from what the pipeline measured; nothing else is made up.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <map>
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
// `ssrcKinds`: the media of each SSRC that the descriptions name (ssrcKindsOf), which
// settles a report's kind where webrtcbin 1.22 mislabels it.
void addMeasuredFields(engine::ValueList& reports, const MeasuredTracks& sent,
                       const MeasuredTracks& received,
                       const std::map<std::int64_t, std::string>& ssrcKinds = {});

// "audio" or "video" for each "a=ssrc:" line of an SDP, by its media section.
std::map<std::int64_t, std::string> ssrcKindsOf(const std::string& sdp);

}  // namespace plugins::webrtc
