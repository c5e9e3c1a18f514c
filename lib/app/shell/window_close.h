// The close button while close prevention is on: hide to the tray when a status-notifier
// host really shows our icon (else the window could never come back), quit otherwise.
#pragma once

#include "core/async/task.h"

namespace app {

class TrayController;

core::Task<bool> canHideToTray(TrayController& tray);
core::Task<void> onWindowClose(TrayController& tray);

}  // namespace app
