#include "app/nav/session_reset.h"

#include <functional>
#include <vector>

#include "app/neighbours/bot_forward.h"
#include "core/state/container.h"

namespace app {

namespace {

using ResetStep = std::function<void(core::Container&)>;

// The steps in the order they must run. Each part adds its holders at its place:
//  1. the chat information family;
//  2. the conversation list: its stream subscriptions are cancelled, then it is discarded;
//  3. then, one by one: the current chat; the message lists; the image gallery lists; the
//     user's stickers and sticker packs; the board information family; the bot boards;
//     the group administrators; the instruction lists and the quoted messages; the
//     conversation row state; the current user; the invitation ranking; the bot forwarding
//     settings; the friend list and the address book; the chat header's list; the two
//     mention text controllers; the highlighted chat id; the chat page's scroll controller;
//     the open chat's mention records; the download progress map.
const std::vector<ResetStep>& resetSteps() {
  static const std::vector<ResetStep> steps = {
      [](core::Container& c) { c.discard(botForwardConfigProvider); },
  };
  return steps;
}

}  // namespace

SessionResetNotifier::SessionResetNotifier(core::Container& container)
    : Notifier(false, "session reset disposed"), container_(container) {}

const core::Provider<SessionResetNotifier> sessionResetProvider{
    "sessionResetProvider",
    [](core::Container& c) { return core::makeHolder<SessionResetNotifier>(c); }};

void resetSessionProviders(SessionResetNotifier& notifier) {
  for (const auto& step : resetSteps()) step(notifier.container());
}

}  // namespace app
