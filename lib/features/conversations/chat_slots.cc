/*
 * Holds the one slot table, created empty on first use.
 */
#include "features/conversations/chat_slots.h"

namespace conversations {

ChatSlots& chatSlots() {
  static ChatSlots slots;
  return slots;
}

}  // namespace conversations
