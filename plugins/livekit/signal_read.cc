/*
 * Turns the server's protobuf messages and a candidate's JSON into engine values, keeping no state
 * between calls. Malformed JSON, odd indexes and extreme times are dropped or bounded rather than
 * raised as errors. Whether a track is subscribed comes from the caller's predicate, because the
 * participant's info is only read for what the server reports.
 */
#include "plugins/livekit/signal_read.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/proto/livekit/livekit_models.pb.h"
#include "core/proto/livekit/livekit_rtc.pb.h"

namespace plugins::livekit {

namespace {

const char* sourceName(::livekit::TrackSource source) {
  switch (source) {
    case ::livekit::CAMERA:
      return "camera";
    case ::livekit::MICROPHONE:
      return "microphone";
    case ::livekit::SCREEN_SHARE:
      return "screen_share";
    case ::livekit::SCREEN_SHARE_AUDIO:
      return "screen_share_audio";
    // A source not named above, including a number this build's enum does not know, reads as
    // unknown.
    default:
      return "unknown";
  }
}

}  // namespace

engine::ValueMap trickleCandidate(const std::string& candidateInit) {
  // The false turns parser exceptions off: malformed text gives a discarded value, which is not an
  // object and so leaves by the early return below.
  const nlohmann::json init = nlohmann::json::parse(candidateInit, nullptr, false);
  if (!init.is_object()) return {};
  auto text = init.find("candidate");
  if (text == init.end() || !text->is_string()) return {};
  engine::ValueMap candidate{{"candidate", text->get<std::string>()}};
  if (auto mid = init.find("sdpMid"); mid != init.end() && mid->is_string()) {
    candidate["sdpMid"] = mid->get<std::string>();
  }
  // Beyond int the index would wrap to another line.
  if (auto index = init.find("sdpMLineIndex"); index != init.end() && index->is_number_integer()) {
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each is
    // compared in its own type. 0 is kept; -1 and 2147483648 lose the index, but the candidate is
    // still returned.
    const bool fits = index->is_number_unsigned()
                          ? index->get<std::uint64_t>() <= std::numeric_limits<int>::max()
                          : index->get<std::int64_t>() >= 0 &&
                                index->get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (fits) candidate["sdpMLineIndex"] = index->get<int>();
  }
  return candidate;
}

engine::ValueList joinIceServers(const ::livekit::JoinResponse& join) {
  engine::ValueList servers;
  for (const auto& s : join.ice_servers()) {
    engine::ValueList urls(s.urls().begin(), s.urls().end());
    servers.push_back(engine::ValueMap{
        {"urls", urls}, {"username", s.username()}, {"credential", s.credential()}});
  }
  return servers;
}

std::int64_t joinedAtMs(const ::livekit::ParticipantInfo& info, std::int64_t nowMs) {
  // Zero is what an unset protobuf number reads as, so it falls through to the next source. With
  // only joined_at set to 1700000000, the result is 1700000000000.
  if (info.joined_at_ms()) return info.joined_at_ms();
  if (!info.joined_at()) return nowMs;
  // The server's seconds times 1000 overflows past the year 292 million: undefined.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1000;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() / 1000;
  const std::int64_t seconds = std::clamp(info.joined_at(), kMin, kMax);
  return seconds * 1000;
}

engine::ValueMap participantInfoValue(const ::livekit::ParticipantInfo& info, std::int64_t nowMs,
                                      const std::function<bool(const std::string&)>& subscribed) {
  engine::ValueMap attributes;
  for (const auto& [k, v] : info.attributes()) attributes[k] = v;
  engine::ValueList publications;
  for (const auto& t : info.tracks()) {
    // Asked once per track, so the two fields built from it agree: trackSid stays empty while
    // subscribed is false, though sid is filled in either way.
    const bool isSubscribed = subscribed(t.sid());
    publications.push_back(engine::ValueMap{
        {"sid", t.sid()},
        {"name", t.name()},
        {"kind", t.type() == ::livekit::VIDEO ? "video" : "audio"},
        {"source", sourceName(t.source())},
        {"muted", t.muted()},
        {"mimeType", t.mime_type()},
        {"width", std::int64_t(t.width())},
        {"height", std::int64_t(t.height())},
        {"subscriptionAllowed", !info.has_permission() || info.permission().can_subscribe()},
        {"subscribed", isSubscribed},
        {"trackSid", isSubscribed ? t.sid() : std::string()}});
  }
  return {{"sid", info.sid()},           {"identity", info.identity()},
          {"name", info.name()},         {"metadata", info.metadata()},
          {"attributes", attributes},    {"joinedAt", joinedAtMs(info, nowMs)},
          {"publications", publications}};
}

}  // namespace plugins::livekit
