#include "features/calls/install.h"

#include "app/shell/shell_slots.h"
#include "features/calls/peer_session_manager.h"

namespace calls {

void install() { app::shellSlots().initPeerSessionManager = initPeerSessionManager; }

}  // namespace calls
