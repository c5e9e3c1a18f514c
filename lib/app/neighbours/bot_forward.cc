#include "app/neighbours/bot_forward.h"

namespace app {

BotForwardDialogSlot& botForwardDialogSlot() {
  static BotForwardDialogSlot slot;
  return slot;
}

}  // namespace app
