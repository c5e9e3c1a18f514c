#include "app/neighbours/bot_settings_form.h"

namespace app {

BotSettingsFormSlot& botSettingsFormSlot() {
  static BotSettingsFormSlot slot;
  return slot;
}

}  // namespace app
