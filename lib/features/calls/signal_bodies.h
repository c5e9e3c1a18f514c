// The call signalling bodies other people write, read without touching a connection: the
// {sdp, type} of an offer or answer, the peer signals the session manager takes from pushes
// ("answer", "candidate", "leave", "bye", ...) and the room's title message on its data
// channel. Pure readers, any thread.
//
//   auto signal = calls::readPeerSignal(message.typ(), message.info());   // throws when bad
//   if (signal.kind == calls::PeerSignal::Kind::bye) close(signal.sessionId);
#pragma once

#include <optional>
#include <string>

#include "core/rtc/rtc.h"

namespace calls {

// {sdp, type} with both texts; none for anything else (not JSON, not an object, a field
// missing or of another kind).
std::optional<core::rtc::SessionDescription> readSessionDescription(const std::string& text);

struct PeerSignal {
  enum class Kind { peers, answer, candidate, leave, bye, keepalive, other };
  Kind kind = Kind::other;
  std::string sessionId;                      // answer, candidate, bye
  std::string from;                           // candidate
  std::string userId;                         // leave
  core::rtc::SessionDescription description;  // answer
  core::rtc::IceCandidate candidate;          // candidate
  std::string candidateText;                  // candidate, as JSON for the log
};

// The signal of type `typ` with JSON `info`; throws std::invalid_argument (or a JSON error)
// for an info that is not JSON or lacks what its kind needs. Unknown kinds read as other.
PeerSignal readPeerSignal(const std::string& typ, const std::string& info);

// The new title of a {"type":"titleEdit","title":...} message; none for any other bytes
// (not UTF-8, not JSON, another type). Bytes that do not decode set `failure` to why.
std::optional<std::string> readRoomTitleEdit(const std::string& bytes,
                                             std::string* failure = nullptr);

}  // namespace calls
