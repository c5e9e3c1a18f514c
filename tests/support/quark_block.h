#pragma once

namespace testsupport {

// Sanitizer builds: keeps GLib's first quark table reachable (see quark_block.cc). Call
// before the program makes many quarks.
void keepFirstQuarkBlockReachable();

}  // namespace testsupport
