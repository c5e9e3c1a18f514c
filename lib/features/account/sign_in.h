// What a successful sign-in starts, and the slots of the parts that own those loads.
#pragma once

#include <functional>
#include <string>

#include "core/async/task.h"

namespace core {
class Container;
}

namespace account {

// The conversation part fills this with CurrentChatNotifier::reopenFirstConversation;
// empty: nothing is reopened.
using ReopenFirstConversation = std::function<core::Task<void>(core::Container&)>;
void setReopenFirstConversationSlot(ReopenFirstConversation slot);

// Stores the token (session generation + 1, "secureToken") and refreshes the current user
// (not waited for).
void storeSignIn(const std::string& token, core::Container& container);

// The loads a new session starts, not waited for: the first conversation and the address
// book. Failures are logged only.
void startSessionLoads(core::Container& container);

}  // namespace account
