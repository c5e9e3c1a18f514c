// The JSON clients' response hook on any answer body, signed in: a body with code -101
// signs out, anything else changes nothing, and nothing throws.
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
  core::onJsonResponse(fuzz::bytesOf(data, size));
  fuzz::drainMainLoop();
  fuzz::check(logouts <= 1, "one answer signed out more than once");
  fuzz::check((logouts == 1) == core::sessionToken.empty(), "a sign-out without its event");
  return 0;
}
