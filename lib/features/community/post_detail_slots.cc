/*
 * Keeps the one slot table that all callers share, built on first use.
 */
#include "features/community/post_detail_slots.h"

namespace community {

PostDetailSlots& postDetailSlots() {
  static PostDetailSlots slots;
  return slots;
}

}  // namespace community
