/*
 * Holds the process's one slot table, built on first use.
 */
#include "features/chat/chat_load_slots.h"

namespace chat {

ChatLoadSlots& chatLoadSlots() {
  static ChatLoadSlots slots;
  return slots;
}

}  // namespace chat
