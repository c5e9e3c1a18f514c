// The JSON clients' response hook on any answer body, signed in: a body with code -101
// signs out, anything else changes nothing, and nothing throws. The body as callers read
// it holds only valid text.
#include <cstddef>
#include <cstdint>

#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "support/fuzz_support.h"
#include "support/text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  core::sessionToken = "fuzz-session";
  int logouts = 0;
  auto sub = core::eventBus().on<core::AppEvent>([&](const core::AppEvent& e) {
    if (e.type == core::AppEvent::kLogout) ++logouts;
  });
  std::string body = fuzz::bytesOf(data, size);
  core::makeValidJsonText(body);  // as the JSON clients hand it on
  fuzz::check(fuzz::textOk(body), "a mended answer is not valid UTF-8");
  core::onJsonResponse(body);
  const auto doc = core::parseJson(body);
  if (!doc.is_discarded()) fuzz::checkTexts(doc);
  fuzz::drainMainLoop();
  fuzz::check(logouts <= 1, "one answer signed out more than once");
  fuzz::check((logouts == 1) == core::sessionToken.empty(), "a sign-out without its event");
  return 0;
}
