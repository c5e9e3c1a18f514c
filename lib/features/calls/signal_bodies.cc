/*
 * Parses JSON text from other parties into typed call values. Two small helpers fetch a required
 * member or a required text and throw std::invalid_argument naming the key, so the candidate and
 * peer signal readers need no error paths of their own. Descriptions go through a helper that
 * returns none instead, which lets one caller pass that on and another turn it into an exception.
 * The title reader stands apart: it checks the raw bytes itself and reports trouble through an
 * optional out parameter.
 */
#include "features/calls/signal_bodies.h"

#include <glib.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/text/json_text.h"

namespace calls {

namespace {

using nlohmann::json;

const json& field(const json& object, const char* key) {
  if (!object.is_object()) throw std::invalid_argument(std::string(key) + ": not an object");
  auto it = object.find(key);
  if (it == object.end()) throw std::invalid_argument(std::string(key) + ": missing");
  return *it;
}

// An empty text passes; only a missing key or another JSON type throws.
std::string textField(const json& object, const char* key) {
  const json& value = field(object, key);
  if (!value.is_string()) throw std::invalid_argument(std::string(key) + ": not a text");
  return value.get<std::string>();
}

// An m-line index is small and whole; a fraction or a number beyond int has no index (and
// converting it would be undefined).
int lineIndexOf(const json& value) {
  // Compared as 64 bits before the cast, so 2147483648 fails here, skips the signed branch below
  // and throws instead of wrapping to a negative int.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<int>::max()) {
    return static_cast<int>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<int>::max()) return static_cast<int>(n);
  }
  throw std::invalid_argument("sdpMLineIndex: not an index");
}

core::rtc::IceCandidate candidateFrom(const json& c) {
  core::rtc::IceCandidate out;
  out.candidate = textField(c, "candidate");
  const json& mid = field(c, "sdpMid");
  // The key must be present, but null is accepted and read as an empty mid; a number or object
  // throws.
  if (!mid.is_null() && !mid.is_string()) throw std::invalid_argument("sdpMid: not a text");
  out.sdpMid = mid.is_null() ? "" : mid.get<std::string>();
  out.sdpMLineIndex = lineIndexOf(field(c, "sdpMLineIndex"));
  return out;
}

std::optional<core::rtc::SessionDescription> descriptionOf(const json& parsed) {
  if (!parsed.is_object()) return std::nullopt;
  auto sdp = parsed.find("sdp");
  auto type = parsed.find("type");
  // The type is only checked to be a text, so any word passes, not just offer or answer.
  if (sdp == parsed.end() || type == parsed.end() || !sdp->is_string() || !type->is_string()) {
    return std::nullopt;
  }
  return core::rtc::SessionDescription{sdp->get<std::string>(), type->get<std::string>()};
}

}  // namespace

std::optional<core::rtc::SessionDescription> readSessionDescription(const std::string& text) {
  return descriptionOf(core::parseJson(text));
}

PeerSignal readPeerSignal(const std::string& typ, const std::string& infoText) {
  const json info = core::parseJson(infoText);
  // Checked before the kind, so even a keepalive or an unknown kind throws when its info does not
  // parse.
  if (info.is_discarded()) throw std::invalid_argument(typ + ": not JSON");
  PeerSignal out;
  if (typ == "peers") {
    // Only the outer shape is checked; the list's entries are not kept in the result.
    if (!info.is_array()) throw std::invalid_argument("peers: not a list");
    out.kind = PeerSignal::Kind::peers;
  } else if (typ == "answer") {
    out.kind = PeerSignal::Kind::answer;
    out.sessionId = textField(info, "session_id");
    auto description = descriptionOf(field(info, "description"));
    if (!description) throw std::invalid_argument("answer: no description");
    out.description = std::move(*description);
  } else if (typ == "candidate") {
    out.kind = PeerSignal::Kind::candidate;
    const json& c = field(info, "candidate");
    out.candidateText = core::dumpJson(c);
    out.candidate = candidateFrom(c);
    out.from = textField(info, "from");
    out.sessionId = textField(info, "session_id");
  } else if (typ == "leave") {
    if (!info.is_string()) throw std::invalid_argument("leave: not a user id");
    out.kind = PeerSignal::Kind::leave;
    out.userId = info.get<std::string>();
  } else if (typ == "bye") {
    out.kind = PeerSignal::Kind::bye;
    out.sessionId = textField(info, "session_id");
  } else if (typ == "keepalive") {
    out.kind = PeerSignal::Kind::keepalive;
  }
  return out;
}

std::optional<std::string> readRoomTitleEdit(const std::string& bytes, std::string* failure) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (failure) *failure = why;
    return std::nullopt;
  };
  // The explicit length makes an embedded NUL byte count as invalid too. Empty input passes here
  // and fails as JSON below.
  if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    return fail("invalid UTF-8");
  }
  const json message = json::parse(bytes, nullptr, false);
  if (message.is_discarded()) return fail("invalid JSON");
  // Valid JSON of another shape is no failure: none is returned and `failure` keeps whatever the
  // caller had in it.
  if (!message.is_object()) return std::nullopt;
  auto type = message.find("type");
  if (type == message.end() || !type->is_string() || *type != "titleEdit") return std::nullopt;
  auto title = message.find("title");
  // A titleEdit whose title is missing or not a text still counts as an edit, with an empty title.
  return title != message.end() && title->is_string() ? title->get<std::string>() : std::string();
}

}  // namespace calls
