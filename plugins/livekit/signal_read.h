// What the room session takes from the server's signal answers, read without a connection:
// a trickled candidate's JSON, the join answer's ICE servers and what a participant's info
// says of it.
// Pure readers, any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/value.h"

namespace livekit {
class JoinResponse;
class ParticipantInfo;
}  // namespace livekit

namespace plugins::livekit {

// {candidate[, sdpMid][, sdpMLineIndex]} of a trickle's candidateInit; an empty map when it
// is not an object with a candidate text. An index that is no int in range is left out.
engine::ValueMap trickleCandidate(const std::string& candidateInit);

// The join answer's servers as the engine takes them: {urls, username, credential} each.
engine::ValueList joinIceServers(const ::livekit::JoinResponse& join);

// What a participant's info says of it: sid, identity, name, metadata, attributes, joinedAt
// (joinedAtMs) and its publications, each marked subscribed as `subscribed(trackSid)` says.
engine::ValueMap participantInfoValue(const ::livekit::ParticipantInfo& info, std::int64_t nowMs,
                                      const std::function<bool(const std::string&)>& subscribed);

// When the participant joined, in ms: joined_at_ms, else joined_at seconds (held at the
// largest time when they would not fit), else `nowMs`.
std::int64_t joinedAtMs(const ::livekit::ParticipantInfo& info, std::int64_t nowMs);

}  // namespace plugins::livekit
