// The Protocol Buffers client's response hook on any answer bytes, signed in: bytes that
// are no ThinResponse fail the request with ApiError, a CS_NOT_LOGIN header signs out. The
// same bytes decoded as the list answers the client reads hold only valid text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/api/api_client.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/session/session.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/message_call.pb.h"
#include "support/fuzz_support.h"
#include "support/text_check.h"

template <class... Answers>
void decodeAndCheck(const std::string& bytes) {
  (
      [&] {
        Answers answer;
        try {
          core::decodeAnswer(bytes, answer);
        } catch (const core::ApiError&) {
          return;  // not such an answer, or one holding an id that is not text
        }
        fuzz::checkTexts(answer);
      }(),
      ...);
}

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
  decodeAndCheck<proto::ConversationListResponse, proto::MsgListResponse>(fuzz::bytesOf(data, size));
  fuzz::drainMainLoop();
  fuzz::check(logouts <= 1, "one answer signed out more than once");
  fuzz::check((logouts == 1) == core::sessionToken.empty(), "a sign-out without its event");
  return 0;
}
