/*
 * Carries draft text both ways: bus events about local typing become command frames, and pushed
 * drafts are written into the text controller of the chat they name. DraftMirror only holds the
 * two subscriptions; the free functions do the work and check the draft sync preference each time,
 * so a flip takes effect on the next event.
 */
#include "features/composer/draft_mirror.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/async/task.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/state/container.h"
#include "core/ws/websocket_service.h"
#include "features/composer/draft_sync.h"
#include "features/composer/mention_text_controller.h"
#include "features/conversations/current_chat.h"

namespace composer {

namespace {

CommandSink& sink() {
  static CommandSink s;
  return s;
}

// Both texts are taken by value because the task is detached and may still be waiting for the
// device id after the caller's strings are gone.
core::Task<void> sendInputInfoTask(std::string chatId, std::string text) {
  std::string deviceId = co_await core::getDeviceId();
  nlohmann::ordered_json data;
  data["chatId"] = chatId;
  data["input"] = text;
  data["deviceId"] = deviceId;
  if (sink()) {
    sink()(kInputInfoCommand, data);
  } else {
    core::WebSocketService::instance().sendCommand(kInputInfoCommand, data);
  }
}

}  // namespace

void setCommandSinkForTesting(CommandSink s) { sink() = std::move(s); }

void sendInputInfo(const std::string& chatId, const std::string& text) {
  sendInputInfoTask(chatId, text).detach();
}

void onPushedInput(core::Container& container, const core::MsgInput& input) {
  if (!draftSyncOn(container)) return;
  container.get(mentionTextControllerProvider, input.chatid())->applySyncedInput(input.input());
}

// The event's text is credited to the chat that is current when the event is handled; with none
// open it is dropped.
void onInputChangeEvent(core::Container& container, const core::AppEvent& event) {
  if (event.type != kInputChangeEvent || !draftSyncOn(container)) return;
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  sendInputInfo(chat->chatId, event.data);
}

DraftMirror::DraftMirror(core::Container& container) {
  // The callbacks keep this pointer, so the container must outlive both subscriptions.
  auto* c = &container;
  pushed_ = core::eventBus().on<core::MsgInput>(
      [c](const core::MsgInput& input) { onPushedInput(*c, input); });
  changes_ = core::eventBus().on<core::AppEvent>(
      [c](const core::AppEvent& event) { onInputChangeEvent(*c, event); });
}

void DraftMirror::disposeImpl() {
  pushed_ = {};
  changes_ = {};
}

const core::Provider<DraftMirror> draftMirrorProvider{
    "draftMirrorProvider", [](core::Container& c) { return core::makeHolder<DraftMirror>(c); }};

}  // namespace composer
