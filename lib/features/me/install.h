// The me feature's start-up: the new-version notice of the shell's update check and the
// invitation progress's session reset.
#pragma once

namespace me {

void install();

}  // namespace me
