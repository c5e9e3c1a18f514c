/*
 * Holds the single hook that log records go to, behind setLogHook() and log(), and names the
 * levels; with no hook installed, a record is dropped.
 */
#include "features/agent_cards/a2ui/a2ui_log.h"

#include <utility>

namespace a2ui {

namespace {
// Built on first use, so a hook can be installed before main() in whatever order statics start.
LogHook& logHook() {
  static LogHook hook;
  return hook;
}
}  // namespace

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::finest: return "FINEST";
    case LogLevel::finer: return "FINER";
    case LogLevel::fine: return "FINE";
    case LogLevel::config: return "CONFIG";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARNING";
    case LogLevel::severe: return "SEVERE";
  }
  return "INFO";
}

void setLogHook(LogHook hook) { logHook() = std::move(hook); }

void log(LogLevel level, const std::string& text) {
  if (static_cast<int>(level) < static_cast<int>(LogLevel::finer)) return;
  // A copy: the hook may install another one.
  if (LogHook hook = logHook()) hook(level, text);
}

}  // namespace a2ui
