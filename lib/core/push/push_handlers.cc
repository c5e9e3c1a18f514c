#include "core/push/push_handlers.h"

namespace core {

PushHandlers& pushHandlers() {
  static auto* handlers = new PushHandlers;  // lives for the process
  return *handlers;
}

}  // namespace core
