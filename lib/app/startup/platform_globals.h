// Process-wide facts about where the application runs, set once at start-up.
#pragma once

#include <string>

namespace app {

// The resolved path of the running program (launch at login, tray icon paths).
extern std::string executablePath;
// Always true here: the desktop client; it selects the SQLite worker for the database.
extern bool isDesktop;

// platformName "linux", executablePath and isDesktop.
void initPlatformGlobals();

}  // namespace app
