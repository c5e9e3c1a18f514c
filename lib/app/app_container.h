// The application's state container: the global holders live here for the whole process.
#pragma once

namespace core {
class Container;
}

namespace app {

core::Container& appContainer();
// Tests: throws the holders away and starts with a fresh container.
void resetAppContainer();

}  // namespace app
