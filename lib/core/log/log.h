// Process-wide text output of the app.
//
// appLog() is the replaceable debug log every part writes free-text lines to, database
// and API errors among them; start-up installs its own sink (one that discards text), tests
// install one that records lines. Nothing of ours writes diagnostics to standard output.
// Safe to call from any thread.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace core {

using LogSink = std::function<void(std::string_view line)>;

// Writes one line through the current sink (by default: standard error).
void appLog(std::string_view line);

// Replaces the sink of appLog(); an empty function restores the default.
// Returns the previous sink so a test can put it back.
LogSink setAppLogSink(LogSink sink);

// The text of a caught failure for a log line: what() of a standard exception, else
// "unknown error".
std::string describeError(std::exception_ptr error);

}  // namespace core
