/*
 * Registers a late session-reset step that discards groupMountsProvider from the container, so
 * loaded mounts do not outlive the session.
 */
#include "features/files/webdav_install.h"

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/files/webdav_mounts.h"

namespace files {

void installWebdavMounts() {
  app::addSessionResetStep(app::SessionResetStage::lateSessionState,
                           [](core::Container& c) { c.discard(groupMountsProvider); });
}

}  // namespace files
