#include "features/conversations/push_hub.h"

#include <string>
#include <utility>

#include "core/bus/event_bus.h"
#include "core/state/container.h"
#include "core/ws/websocket_service.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/push_hub_internal.h"
#include "features/conversations/risk_warning.h"

namespace conversations {

namespace hub {

std::string openChatId(core::Container& container) {
  ConversationRow open = currentChat(container);
  return open ? open->chatId : std::string();
}

namespace {

void onStreamMessage(HubState& hub, const core::StreamMessage& update) {
  if (auto& slot = chatSlots().applyStreamChunk) {
    slot(hub.container, update.chatid(), update.msgid(), update.text());
  }
}

void onMessageRemoved(HubState& hub, const core::MessageBlockedEvent& blocked) {
  if (auto& slot = chatSlots().removeMessage) slot(hub.container, blocked.chatId, blocked.msgId);
}

void onLiveMessage(HubState& hub, const core::LiveMessage& live) {
  if (auto& slot = chatSlots().dismissCallBanner) slot(hub.container, live);
}

void onRiskWarning(HubState& hub, const core::RiskWarningMessage& warning) {
  hub.container.get(riskWarningProvider)->setRiskWarning(warning.chatid(), warning.content());
}

void onChatAvatarUpdated(HubState& hub, const core::UpdateChatAvatar& update) {
  hub.list.updateConversationAvatar(update.chatid(), update.avatarurl());
  if (auto& slot = chatSlots().setChatInfoAvatar) {
    slot(hub.container, update.chatid(), update.avatarurl());
  }
}

void onChatNameUpdated(HubState& hub, const core::UpdateChatName& update) {
  hub.list.renameConversation(update.chatid(), update.name());
  if (auto& slot = chatSlots().setChatInfoName) slot(hub.container, update.chatid(), update.name());
}

}  // namespace

}  // namespace hub

PushHub::PushHub(ConversationListNotifier& list, core::Container& container)
    : state_(std::make_unique<HubState>(list, container)) {
  HubState* s = state_.get();
  auto& bus = core::eventBus();
  auto& subs = s->subscriptions;
  subs.push_back(bus.on<core::WSMessage>(
      [s](const core::WSMessage& m) { s->runs.spawn(hub::onPushMessage(s, m)); }));
  subs.push_back(bus.on<core::AppEvent>([s](const core::AppEvent& e) { hub::onAppEvent(*s, e); }));
  subs.push_back(bus.on<core::MessageEdit>(
      [s](const core::MessageEdit& e) { s->runs.spawn(hub::onMessageEdited(s, e)); }));
  subs.push_back(bus.on<core::StreamMessage>(
      [s](const core::StreamMessage& m) { hub::onStreamMessage(*s, m); }));
  subs.push_back(bus.on<core::MessageBlockedEvent>(
      [s](const core::MessageBlockedEvent& e) { hub::onMessageRemoved(*s, e); }));
  subs.push_back(bus.on<core::BotBoardMessage>(
      [s](const core::BotBoardMessage& m) { hub::onBotBoardMessage(*s, m); }));
  subs.push_back(
      bus.on<core::LiveMessage>([s](const core::LiveMessage& m) { hub::onLiveMessage(*s, m); }));
  subs.push_back(bus.on<core::RiskWarningMessage>(
      [s](const core::RiskWarningMessage& m) { hub::onRiskWarning(*s, m); }));
  subs.push_back(bus.on<core::UpdateChatAvatar>(
      [s](const core::UpdateChatAvatar& m) { hub::onChatAvatarUpdated(*s, m); }));
  subs.push_back(bus.on<core::UpdateChatName>(
      [s](const core::UpdateChatName& m) { hub::onChatNameUpdated(*s, m); }));
  // Pushes missed while the link was down changed rows the client never heard of: their
  // unread counts and previews come from the server once more.
  subs.push_back(bus.on<std::string>([s](const std::string& text) {
    if (text == core::kWsLinkRestored) s->list.refreshConversations();
  }));
}

PushHub::~PushHub() = default;

void PushHub::cancelSubscriptions() { state_->subscriptions.clear(); }

std::size_t PushHub::subscriptionCount() const { return state_->subscriptions.size(); }

bool PushHub::soundIdle() const { return state_->sound.isIdle(); }

}  // namespace conversations
