// The application's main, run once by the entry on the main loop. It starts the start-up
// sequence and returns; the steps go on as continuations on the main loop.
#pragma once

#include "core/async/task.h"

namespace app {

void main();

// Start-up normally discards every appLog line. A check that must read every line the app
// writes calls keepAppLog(true) before main(), and start-up then leaves the sink alone.
void keepAppLog(bool keep);

// The whole start-up sequence; main() starts it.
core::Task<void> startApplication();

// Makes sure the engine binding exists, then shows the root view in the engine's view
// inside the application's container.
void runRootApp();

}  // namespace app
