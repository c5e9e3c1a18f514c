// The theme button of the settings: dark becomes light, light and follow-the-system become
// dark (system is only ever reached through a stored 2, and one press leaves it).
//
//   me::toggleDarkMode(container);  // the value at once; "darkMode" written, not waited for
#pragma once

namespace core {
class Container;
}

namespace me {

void toggleDarkMode(core::Container& container);

}  // namespace me
