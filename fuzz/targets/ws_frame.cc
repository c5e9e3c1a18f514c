// Pushed frames through the dispatcher: bytes in as one binary WSMessage frame, records
// out on the bus; a "push_message" record is unpacked as its receivers do. Every text that
// reaches a record is valid UTF-8.
#include "core/ws/ws_frame.h"

#include <cstddef>
#include <cstdint>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/proto/any_util.h"
#include "core/push/push_handlers.h"
#include "core/push/push_records.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "support/fuzz_support.h"
#include "support/text_check.h"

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

template <class... Records>
void checkProto(const core::BusRecord& record) {
  (
      [&] {
        if (const auto* message = record.as<Records>()) fuzz::checkTexts(*message);
      }(),
      ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  setUpOnce();
  core::sessionToken = "fuzz-session";
  const std::int64_t generation = core::sessionGeneration;

  int delivered = 0;
  auto all = core::eventBus().on<core::BusRecord>([&](const core::BusRecord&) { ++delivered; });
  auto pushes = core::eventBus().on<core::WSMessage>([](const core::WSMessage& message) {
    fuzz::checkTexts(message);
    try {
      auto pushed = core::unpackAnyAs<proto::PushMessage>(message.data());
      fuzz::checkTexts(pushed);
    } catch (const std::exception&) {
      // A push whose payload is not a PushMessage is dropped by its receivers.
    }
  });
  auto records = core::eventBus().on<core::BusRecord>([](const core::BusRecord& record) {
    if (const auto* edit = record.as<core::MessageEdit>()) {
      fuzz::check(fuzz::textOk(edit->msgId) && fuzz::textOk(edit->chatId), "an edit's id is not text");
      fuzz::checkTexts(edit->content);
    } else if (const auto* blocked = record.as<core::MessageBlockedEvent>()) {
      fuzz::check(fuzz::textOk(blocked->msgId) && fuzz::textOk(blocked->chatId),
                  "a blocked message's id is not text");
    }
    checkProto<core::BotBoardMessage, core::RiskWarningMessage, core::UpdateChatAvatar,
               core::UpdateChatName, core::StreamMessage, core::MsgInput>(record);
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
