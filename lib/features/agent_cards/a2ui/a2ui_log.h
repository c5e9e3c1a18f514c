// The runtime's logger: records of a level and a text, given to one hook. Records below
// FINER are not passed on; installing a hook replaces the one before.
#pragma once

#include <functional>
#include <string>

namespace a2ui {

enum class LogLevel { finest = 300, finer = 400, fine = 500, config = 700, info = 800,
                      warning = 900, severe = 1000 };

const char* levelName(LogLevel level);

using LogHook = std::function<void(LogLevel level, const std::string& text)>;

// Every record at FINER or above goes to `hook` from now on (empty: records are dropped).
void setLogHook(LogHook hook);
void log(LogLevel level, const std::string& text);

}  // namespace a2ui
