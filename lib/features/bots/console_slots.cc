/*
 * Holds the one shared set of slots, made empty at first use.
 */
#include "features/bots/console_slots.h"

namespace bots {

BotConsoleSlots& botConsoleSlots() {
  static BotConsoleSlots slots;
  return slots;
}

}  // namespace bots
