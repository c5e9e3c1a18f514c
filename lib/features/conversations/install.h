// Fills the slots through which the shell and the sign-in reach this feature. Called once at
// start-up, before the root view is built.
#pragma once

namespace conversations {

void install();

}  // namespace conversations
