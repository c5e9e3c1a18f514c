// A fuzz process has no home frame: the registry of session-reset steps starts without the
// shell's own steps, whose holders live there.
#include "app/nav/session_reset_steps.h"

namespace app {

std::vector<std::pair<SessionResetStage, SessionResetStep>> shellSessionResetSteps() { return {}; }

}  // namespace app
