#include "app/shell/shell_slots.h"

namespace app {

ShellSlots& shellSlots() {
  static ShellSlots slots;
  return slots;
}

}  // namespace app
