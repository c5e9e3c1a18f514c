// The stylesheet part of the settings' small dialogs: message sound and teen mode.
#pragma once

namespace me {

void ensureSettingsDialogsCss();

}  // namespace me
