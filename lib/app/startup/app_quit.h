// How the application ends. However the window goes (the tray's "退出", a close without a
// tray host, SIGTERM or SIGINT), the process ends only after the stores are closed: the
// preferences written, chat.db and the image cache's index closed with their logs folded
// back. The work runs on the stores' own workers; the main loop only waits for it.
#pragma once

#include "core/async/task.h"

namespace app {

// Once, from the entry: holds the application until the stores are closed after the view
// is destroyed, and turns SIGTERM and SIGINT into the tray's quit.
void installQuitHandling();

// Writes the pending preferences and closes chat.db and the image cache's index.
core::Task<void> closeStores();

}  // namespace app
