// PushHub: the conversation list's subscriber of the pushed records. It keeps the rows,
// the message lists, the chat information, the bot boards, the call banner and the risk
// warnings in step with what the server pushes, and plays the message sound. Owned by
// ConversationListNotifier; it subscribes when made, in this order: WSMessage, AppEvent,
// MessageEdit, StreamMessage, MessageBlockedEvent, BotBoardMessage, LiveMessage,
// RiskWarningMessage, UpdateChatAvatar, UpdateChatName, and the restored realtime link
// (which refreshes the list). The sign-out step cancels the subscriptions before the
// notifier is discarded; runs still under way end with the hub.
// Nothing it does is written to disk. Main loop only.
#pragma once

#include <cstddef>
#include <memory>

#include "features/conversations/message_preview.h"

namespace core {
class Container;
}

namespace conversations {

class ConversationListNotifier;
struct HubState;

class PushHub {
 public:
  PushHub(ConversationListNotifier& list, core::Container& container);
  ~PushHub();
  PushHub(const PushHub&) = delete;
  PushHub& operator=(const PushHub&) = delete;

  // Cancels every subscription (the sign-out step); the hub receives nothing afterwards.
  void cancelSubscriptions();
  std::size_t subscriptionCount() const;
  // Whether the message sound is free to start (not playing at the moment).
  bool soundIdle() const;

 private:
  std::unique_ptr<HubState> state_;
};

// Adds the session-reset steps of the holders the hub fills: the risk warnings and the bot
// boards start empty after each sign-in. Once per process (later calls add nothing).
void registerPushHubResetSteps();

}  // namespace conversations
