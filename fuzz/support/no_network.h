// The fuzz build's HTTP exchange (no_network.cc): no request leaves the process. A request
// to a path with a canned answer gets it (status 200); every other one ends at once as a
// connection failure, which the callers already handle.
#pragma once

#include <string>

namespace fuzz {

// Answers requests whose path ends with `path` with `body`; an empty body removes it.
void setCannedAnswer(const std::string& path, std::string body);

// Requests made since the process started, canned or failed.
long requestsMade();

}  // namespace fuzz
