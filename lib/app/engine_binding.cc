#include "app/engine_binding.h"

#include <stdexcept>

namespace app {

namespace {
std::unique_ptr<EngineBinding> gBinding;
}

void EngineBinding::initialize(const engine::EntryContext& context) {
  gBinding = std::make_unique<EngineBinding>();
  gBinding->messenger_ = context.messenger;
  gBinding->view_ = context.view;
  gBinding->arguments_ = context.arguments;
}

void EngineBinding::initializeForTest(std::shared_ptr<engine::Messenger> messenger) {
  gBinding = std::make_unique<EngineBinding>();
  gBinding->messenger_ = std::move(messenger);
}

bool EngineBinding::initialized() { return gBinding != nullptr; }

EngineBinding& EngineBinding::instance() {
  if (!gBinding) throw std::logic_error("the engine binding is not initialised");
  return *gBinding;
}

}  // namespace app
