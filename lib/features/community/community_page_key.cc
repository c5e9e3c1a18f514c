/*
 * Holds the one key through which other code reaches the mounted board page.
 */
#include "features/community/community_page_key.h"

namespace community {

void CommunityPageKey::detach(const BoardPageState* state) {
  // A page attached later is kept.
  if (state_.lock().get() == state) state_.reset();
}

CommunityPageKey& communityPageKey() {
  static CommunityPageKey key;
  return key;
}

void refreshBoardPage() {
  if (auto page = communityPageKey().currentState()) page->refreshBoardPage();
}

}  // namespace community
