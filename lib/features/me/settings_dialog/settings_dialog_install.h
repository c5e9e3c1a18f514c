// The me tab's way into the settings dialog, installed at start-up after the features the
// dialog's rows open.
#pragma once

namespace me {

void installSettingsDialog();

}  // namespace me
