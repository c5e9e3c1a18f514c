// Process-wide text output of the app.
//
// appLog() is the replaceable debug log every part writes free-text lines to; start-up
// installs its own sink (one that discards text), tests install one that records lines.
// printLine() is the plain print to standard output used for database and API errors.
// Both are safe to call from any thread.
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

// Writes one line to standard output and flushes it.
void printLine(std::string_view line);

// The text of a caught failure for a log line: what() of a standard exception, else
// "unknown error".
std::string describeError(std::exception_ptr error);

}  // namespace core
