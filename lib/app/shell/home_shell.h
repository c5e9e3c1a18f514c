// The home shell: the session gate that the root view shows as its home page, and the
// services it starts for a signed-in session (realtime link, version check, grey status,
// connectivity banner, application links, pending call, focus refresh, logout handling).
#pragma once

namespace app {

// After a successful sign-in: the root view's home page becomes a new home shell whose start
// connects the realtime link; the old shell is disposed. Main loop only.
void replaceHomeShell();

}  // namespace app
