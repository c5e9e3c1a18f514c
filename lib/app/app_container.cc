#include "app/app_container.h"

#include <memory>

#include "core/state/container.h"

namespace app {

namespace {
std::unique_ptr<core::Container>& slot() {
  // Never destroyed at exit: widgets that outlive main may still hold subscriptions.
  static auto* c = new std::unique_ptr<core::Container>(std::make_unique<core::Container>());
  return *c;
}
}  // namespace

core::Container& appContainer() { return *slot(); }

void resetAppContainer() { slot() = std::make_unique<core::Container>(); }

}  // namespace app
