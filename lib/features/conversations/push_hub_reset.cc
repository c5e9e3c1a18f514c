// The hub's holders belong to one sign-in: the next session starts without the previous
// one's risk warnings and bot boards.
#include "app/nav/session_reset.h"
#include "app/neighbours/bot_boards.h"
#include "core/state/container.h"
#include "features/conversations/push_hub.h"
#include "features/conversations/risk_warning.h"

namespace conversations {

void registerPushHubResetSteps() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  app::addSessionResetStep(app::SessionResetStage::botBoards,
                           [](core::Container& c) { c.discard(app::botBoardProvider); });
  app::addSessionResetStep(app::SessionResetStage::lateSessionState,
                           [](core::Container& c) { c.discard(riskWarningProvider); });
}

}  // namespace conversations
