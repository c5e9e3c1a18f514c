/*
 * Sorts the engine's reports into one snapshot, then joins and measures that snapshot into the
 * values on show. Parsing keeps codecs, candidate pairs and candidates in maps by id; deriving
 * follows those ids from an RTP report to its codecs and from the selected pair to its two ends.
 * Rates need two samples, so the deriver keeps a byte total per direction and kind and moves it on
 * at each call. Deriving the same snapshot twice therefore gives rates of 0 the second time. A
 * missing number reads as 0 and a missing text as "".
 */
#include "features/calls/call_stats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace calls {

namespace {

constexpr double kMicrosPerSecond = 1000000.0;
constexpr double kBitsPerKilobit = 1000.0;

// A text counts by its leading number, so "12.5 ms" gives 12.5. A text with no number at its
// start, or one that reads as infinity or NaN, gives 0.
double realOf(const engine::Value& v) {
  if (v.isNumber()) return v.asDouble();
  if (v.isString()) {
    const std::string& text = v.asString();
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && std::isfinite(d)) return d;
  }
  return 0;
}

// Cuts toward zero and does not round: "29.97" becomes 29 and -1.5 becomes -1.
std::int64_t wholeOf(const engine::Value& v) {
  return static_cast<std::int64_t>(std::trunc(realOf(v)));
}

// Ids serve as map keys, so a numeric id is written as a whole number: 7.0 becomes "7" and matches
// a reference that arrived as the text "7".
std::string textOf(const engine::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isNumber()) return std::to_string(wholeOf(v));
  return "";
}

// The direction chooses the field names. The delay is read for received video only, the limitation
// reason for sent video only.
RtpStat rtpOf(const engine::Value& r, bool outbound, bool video) {
  RtpStat s;
  s.timestamp = realOf(r["timestamp"]);
  s.bytes = wholeOf(r[outbound ? "bytesSent" : "bytesReceived"]);
  s.headerBytes = wholeOf(r[outbound ? "headerBytesSent" : "headerBytesReceived"]);
  s.codecId = textOf(r["codecId"]);
  if (video) {
    s.frameWidth = wholeOf(r["frameWidth"]);
    s.frameHeight = wholeOf(r["frameHeight"]);
    s.framesPerSecond = wholeOf(r["framesPerSecond"]);
    if (outbound) {
      s.qualityLimitationReason = textOf(r["qualityLimitationReason"]);
    } else {
      s.jitterBufferDelay = realOf(r["jitterBufferDelay"]);
    }
  }
  return s;
}

CandidateStat candidateOf(const engine::Value& r, bool local) {
  CandidateStat c;
  c.address = textOf(r["address"]);
  c.port = wholeOf(r["port"]);
  c.candidateType = textOf(r["candidateType"]);
  if (local) c.networkType = textOf(r["networkType"]);
  c.protocol = textOf(r["protocol"]);
  return c;
}

// Gives both types or nothing: "video/VP8; audio/opus" when both codec ids are known, "" as soon
// as one is not.
std::string mimeTypes(const CallStatsSnapshot& s, const RtpStat& video, const RtpStat& audio) {
  if (!s.codecs) return "";
  auto v = s.codecs->find(video.codecId);
  auto a = s.codecs->find(audio.codecId);
  if (v == s.codecs->end() || a == s.codecs->end()) return "";
  return v->second.mimeType + "; " + a->second.mimeType;
}

// Reads "1280 * 720 @ 30"; a direction without a video report gives "0 * 0 @ 0".
std::string resolution(const RtpStat& video) {
  return std::to_string(video.frameWidth) + " * " + std::to_string(video.frameHeight) + " @ " +
         std::to_string(video.framesPerSecond);
}

// Rate of one direction and kind; the totals then move on to the current report.
double step(RateTotal& total, const RtpStat& rtp) {
  // Headers count too, so the rate covers more than the media payload.
  const RateTotal current{rtp.bytes + rtp.headerBytes, rtp.timestamp};
  const double kbps = bitRateKbps(total, current);
  // Moves on even when the rate came out as 0. After a fall from 5000 bytes to 300 the next sample
  // is measured from 300, so a restarted counter costs one sample only.
  total = current;
  return kbps;
}

}  // namespace

// Each map is made at the first report that belongs in it, so an unset map means that no such
// report came. The collector relies on this for remoteCandidates when it decides whether to
// publish.
CallStatsSnapshot parseCallStats(const engine::ValueList& reports) {
  CallStatsSnapshot s;
  for (const engine::Value& r : reports) {
    const std::string type = r["type"].asString();
    const std::string id = textOf(r["id"]);
    const std::string kind = r["kind"].asString();
    if (type == "codec") {
      if (!s.codecs) s.codecs.emplace();
      (*s.codecs)[id] = CodecStat{textOf(r["mimeType"])};
    } else if (type == "transport") {
      s.selectedCandidatePairId = textOf(r["selectedCandidatePairId"]);
    } else if (type == "candidate-pair") {
      // A pair is stored only with both ends named, since derive() looks up a candidate through
      // each id.
      if (!r.has("localCandidateId") || !r.has("remoteCandidateId")) continue;
      if (!s.candidatePairs) s.candidatePairs.emplace();
      (*s.candidatePairs)[id] =
          CandidatePairStat{textOf(r["localCandidateId"]), textOf(r["remoteCandidateId"])};
    } else if (type == "outbound-rtp" || type == "inbound-rtp") {
      const bool outbound = type == "outbound-rtp";
      // Must come before the slot is chosen: below, whatever is not video is taken as audio.
      if (kind != "audio" && kind != "video") continue;
      const bool video = kind == "video";
      RtpStat& slot = outbound ? (video ? s.videoSent : s.audioSent)
                               : (video ? s.videoReceived : s.audioReceived);
      // Replaces the slot as a whole, so no field of an earlier report lingers.
      slot = rtpOf(r, outbound, video);
    } else if (type == "local-candidate" || type == "remote-candidate") {
      const bool local = type == "local-candidate";
      auto& map = local ? s.localCandidates : s.remoteCandidates;
      if (!map) map.emplace();
      (*map)[id] = candidateOf(r, local);
    }
  }
  return s;
}

double bitRateKbps(const RateTotal& previous, const RateTotal& current) {
  const double micros = current.timestamp - previous.timestamp;
  // Written as a negation so that a NaN time also ends here; a plain "micros <= 0" would let it
  // through to the division.
  if (!(micros > 0) || current.bytes < previous.bytes) return 0;
  // 250000 bytes in 2000000 microseconds are 2000000 bits, that is 1 bit per microsecond, 1000000
  // bits per second and 1000 kbit/s.
  return static_cast<double>(current.bytes - previous.bytes) * 8 / micros * kMicrosPerSecond /
         kBitsPerKilobit;
}

CallStatsDeriver& CallStatsDeriver::instance() {
  static CallStatsDeriver deriver;
  return deriver;
}

// Changes state: every call advances the four totals, so a caller that only wants to look at the
// numbers also shortens the step of the next sample.
CallStatsView CallStatsDeriver::derive(const CallStatsSnapshot& s) {
  CallStatsView v;
  v.localMimeTypes = mimeTypes(s, s.videoSent, s.audioSent);
  v.remoteMimeTypes = mimeTypes(s, s.videoReceived, s.audioReceived);
  v.localResolution = resolution(s.videoSent);
  v.remoteResolution = resolution(s.videoReceived);
  v.videoSendKbps = step(videoSent_, s.videoSent);
  v.audioSendKbps = step(audioSent_, s.audioSent);
  v.videoReceiveKbps = step(videoReceived_, s.videoReceived);
  v.audioReceiveKbps = step(audioReceived_, s.audioReceived);
  // The remote end is looked up inside this branch too, so without any local candidates both ends
  // stay empty. A single local id that is not found leaves only the local fields empty.
  if (s.candidatePairs && s.localCandidates) {
    auto pair = s.candidatePairs->find(s.selectedCandidatePairId);
    if (pair != s.candidatePairs->end()) {
      auto local = s.localCandidates->find(pair->second.localCandidateId);
      if (local != s.localCandidates->end()) {
        v.localAddress = local->second.address;
        v.localPort = local->second.port;
        v.localProtocol = local->second.protocol;
        v.localCandidateType = local->second.candidateType;
        v.localNetworkType = local->second.networkType;
      }
      if (s.remoteCandidates) {
        auto remote = s.remoteCandidates->find(pair->second.remoteCandidateId);
        if (remote != s.remoteCandidates->end()) {
          v.remoteProtocol = remote->second.protocol;
          v.remoteCandidateType = remote->second.candidateType;
        }
      }
    }
  }
  v.jitterBufferDelay = s.videoReceived.jitterBufferDelay;
  v.qualityLimitationReason = s.videoSent.qualityLimitationReason;
  // One relayed end is enough for "relay". When no selected pair was found both types are empty
  // and the result is "direct".
  v.connectionKind =
      v.localCandidateType == "relay" || v.remoteCandidateType == "relay" ? "relay" : "direct";
  // Listeners share one constant copy, apart from the value returned to the caller.
  listeners_->notify(std::make_shared<const CallStatsView>(v));
  return v;
}

core::Subscription CallStatsDeriver::listen(std::function<void(const CallStatsView&)> listener) {
  return listeners_->add(std::move(listener));
}

void deriveCallStats(const CallStatsSnapshot& snapshot) {
  CallStatsDeriver::instance().derive(snapshot);
}

// 12.34 becomes "12.3". Output beyond 63 characters is cut by snprintf and does not overrun the
// buffer.
std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace calls
