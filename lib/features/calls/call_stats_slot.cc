/*
 * Returns one process-wide slot by reference, so callers can fill or call it.
 */
#include "features/calls/call_stats_slot.h"

namespace calls {

StatsConnectionSlot& statsConnectionSlot() {
  static StatsConnectionSlot slot;
  return slot;
}

}  // namespace calls
