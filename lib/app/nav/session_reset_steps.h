// The shell's own session-reset steps (the bot forwarding switch, the rail's request badge,
// the home frame's kept pages), which the registry starts with. Apart from the registry so
// that code without the home frame can add and run steps.
#pragma once

#include <utility>
#include <vector>

#include "app/nav/session_reset.h"

namespace app {

std::vector<std::pair<SessionResetStage, SessionResetStep>> shellSessionResetSteps();

}  // namespace app
