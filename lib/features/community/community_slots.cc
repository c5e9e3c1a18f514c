/*
 * Keeps the shared community slots and a table of pane builders by view number.
 */
#include "features/community/community_slots.h"

#include <map>

namespace community {

namespace {

std::map<int, app::PageBuilder>& communityPanes() {
  // Made on first use, so panes can be registered during static initialization.
  static std::map<int, app::PageBuilder> panes;
  return panes;
}

}  // namespace

CommunitySlots& communitySlots() {
  static CommunitySlots slots;
  return slots;
}

// Registering a view again replaces its builder.
void registerCommunityPane(int view, app::PageBuilder build) {
  communityPanes()[view] = std::move(build);
}

const app::PageBuilder* communityPane(int view) {
  auto it = communityPanes().find(view);
  return it == communityPanes().end() ? nullptr : &it->second;
}

}  // namespace community
