/*
 * Holds the one shared slot set, created on first use.
 */
#include "features/chat/views/bubble_slots.h"

namespace chat {

BubbleSlots& bubbleSlots() {
  static BubbleSlots slots;
  return slots;
}

}  // namespace chat
