/*
 * Keeps one player builder for the whole process and tells http(s) media addresses from others.
 */
#include "features/agent_cards/views/a2ui_media.h"

namespace agent_cards {

CardMediaBuilder& cardMediaSlot() {
  static CardMediaBuilder slot;
  return slot;
}

bool cardMediaUrlAllowed(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

}  // namespace agent_cards
