// The Protocol Buffers client's response hook on any answer bytes, signed in: bytes that
// are no ThinResponse fail the request with ApiError, a CS_NOT_LOGIN header signs out.
#include <cstddef>
#include <cstdint>

#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/session/session.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  core::sessionToken = "fuzz-session";
  int logouts = 0;
  auto sub = core::eventBus().on<core::AppEvent>([&](const core::AppEvent& e) {
    if (e.type == core::AppEvent::kLogout) ++logouts;
  });
  try {
    core::onProtobufResponse(fuzz::bytesOf(data, size));
  } catch (const core::ApiError&) {
    // The request fails with the parse error: the expected outcome for broken bytes.
  }
  fuzz::drainMainLoop();
  fuzz::check(logouts <= 1, "one answer signed out more than once");
  fuzz::check((logouts == 1) == core::sessionToken.empty(), "a sign-out without its event");
  return 0;
}
