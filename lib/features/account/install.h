// Puts the account feature into the application: the gate's sign-in page and the
// current-user slots of the home shell. Called once by the entry, before the app starts.
#pragma once

namespace account {

void install();

}  // namespace account
