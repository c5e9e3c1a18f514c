#include "features/conversations/push_hub.h"

#include <vector>

#include "core/state/subscription.h"
#include "features/conversations/conversation_list.h"

namespace conversations {

// The subscriptions are made by the handlers that follow; until then the hub listens to
// nothing.
struct PushHub::State {
  std::vector<core::Subscription> subscriptions;
};

PushHub::PushHub(ConversationListNotifier&, core::Container&) : state_(std::make_unique<State>()) {}

PushHub::~PushHub() = default;

void PushHub::cancelSubscriptions() { state_->subscriptions.clear(); }

std::size_t PushHub::subscriptionCount() const { return state_->subscriptions.size(); }

}  // namespace conversations
