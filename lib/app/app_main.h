// The application's main, run once by the entry on the main loop.
#pragma once

namespace app {

void main();

}  // namespace app
