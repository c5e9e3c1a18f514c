// Connects the application's views to the core services that need them: the push
// dispatcher's slots for the home frame and the toast overlay, the realtime link's state
// texts for the connection dot, and the window-event fan-out. Idempotent.
#pragma once

namespace app {

void wireCoreServices();

}  // namespace app
