#pragma once

namespace composer {

// Registers the sign-out reset of the composer's holders that no other install covers.
void installComposerResetSteps();

}  // namespace composer
