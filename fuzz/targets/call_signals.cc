// Call signalling bodies from other people: the first byte picks the peer signal's type
// (one of those the session manager knows, or another), the rest is its info, also read as
// an offer or answer text and as a room's data-channel message. A malformed body may throw
// std::invalid_argument or a JSON error and nothing else; what is read keeps its shape.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/text/json_text.h"
#include "features/calls/signal_bodies.h"
#include "support/fuzz_support.h"

namespace {

const char* const kTypes[] = {"peers", "answer", "candidate", "leave", "bye", "keepalive", "offer"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  if (size == 0) return 0;
  const std::string typ = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  const std::string info = fuzz::bytesOf(data + 1, size - 1);
  using Kind = calls::PeerSignal::Kind;
  try {
    const calls::PeerSignal signal = calls::readPeerSignal(typ, info);
    switch (signal.kind) {
      case Kind::candidate:
        fuzz::check(signal.candidate.sdpMLineIndex >= 0, "a negative m-line index");
        fuzz::check(!core::parseJson(signal.candidateText).is_discarded(),
                    "a logged candidate that is not JSON");
        break;
      case Kind::other:
        fuzz::check(typ == "offer", "a known type read as another");
        break;
      default:
        fuzz::check(typ != "offer", "an unknown type read as known");
        break;
    }
  } catch (const nlohmann::json::exception&) {
  } catch (const std::invalid_argument&) {
  }
  if (auto description = calls::readSessionDescription(info)) {
    fuzz::check(info.find("sdp") != std::string::npos || info.find("\\u") != std::string::npos,
                "a description without its sdp");
  }
  std::string failure;
  if (auto title = calls::readRoomTitleEdit(info, &failure)) {
    fuzz::check(failure.empty(), "a title from bytes that did not decode");
    fuzz::check(g_utf8_validate(title->data(), static_cast<gssize>(title->size()), nullptr),
                "a title that is not UTF-8");
  }
  return 0;
}
