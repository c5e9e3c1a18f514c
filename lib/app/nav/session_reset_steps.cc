#include "app/nav/session_reset_steps.h"

#include "app/home/page_slot.h"
#include "app/neighbours/bot_forward.h"
#include "app/neighbours/friend_requests.h"
#include "core/state/container.h"

namespace app {

std::vector<std::pair<SessionResetStage, SessionResetStep>> shellSessionResetSteps() {
  return {
      {SessionResetStage::botForward,
       [](core::Container& c) { c.discard(botForwardConfigProvider); }},
      // The rail's request badge counts the last account's requests.
      {SessionResetStage::addressBook,
       [](core::Container& c) { c.discard(friendRequestCountProvider); }},
      {SessionResetStage::lateSessionState,
       [](core::Container& c) { c.discard(homeKeptPagesProvider); }},
  };
}

}  // namespace app
