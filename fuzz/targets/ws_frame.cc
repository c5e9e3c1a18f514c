// Pushed frames through the dispatcher: bytes in as one binary WSMessage frame, records
// out on the bus; a "push_message" record is unpacked as its receivers do.
#include "core/ws/ws_frame.h"

#include <cstddef>
#include <cstdint>

#include "core/bus/event_bus.h"
#include "core/proto/any_util.h"
#include "core/push/push_handlers.h"
#include "core/push/push_records.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "support/fuzz_support.h"

namespace {

void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::setUp();
  static core::Container home;
  auto& slots = core::pushHandlers();
  slots.peerSignal = [](const proto::CommonMessage&) {};
  slots.ensureFileTransfer = [] {};
  slots.fileSendSignal = [](const proto::FileSend&) {};
  slots.homeFrameRef = [] { return &home; };
  slots.obtainCallController = [](core::Container&) {};
  slots.groupLiveInvite = [](core::Container&, const core::GroupLiveInvite&) {};
  slots.dismissToasts = [] {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUpOnce();
  core::sessionToken = "fuzz-session";
  const std::int64_t generation = core::sessionGeneration;

  int delivered = 0;
  auto all = core::eventBus().on<core::BusRecord>([&](const core::BusRecord&) { ++delivered; });
  auto pushes = core::eventBus().on<core::WSMessage>([](const core::WSMessage& message) {
    try {
      auto pushed = core::unpackAnyAs<proto::PushMessage>(message.data());
      (void)pushed.content().text().size();
    } catch (const std::exception&) {
      // A push whose payload is not a PushMessage is dropped by its receivers.
    }
  });

  core::WsFrame frame;
  frame.binary = true;
  frame.data = fuzz::bytesOf(data, size);
  core::onWsMessage(generation, frame);
  fuzz::drainMainLoop();
  // One frame fires at most one record.
  fuzz::check(delivered <= 1, "one frame fired more than one record");
  return 0;
}
