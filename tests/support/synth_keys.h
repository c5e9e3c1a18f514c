// Keys as the window system delivers them: a press and its release, for the UI tests and the
// typing benchmark.
#pragma once

#include <gdk/gdk.h>

namespace testsupport {

// `keyval` with exactly the modifiers `state`.
void pressKey(GdkWindow* window, guint keyval, guint state = 0);

// One character, with Shift when the keymap needs it ("@").
void typeCharacter(GdkWindow* window, gunichar c);

}  // namespace testsupport
