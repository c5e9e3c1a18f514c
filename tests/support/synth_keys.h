// One character typed as the window system delivers it: a key press and its release, with
// Shift when the keymap needs it ("@"). Shared by the UI tests and the typing benchmark.
#pragma once

#include <gdk/gdk.h>

namespace testsupport {

void typeCharacter(GdkWindow* window, gunichar c);

}  // namespace testsupport
