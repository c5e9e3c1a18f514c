// The CSS classes of the community tab (its column, board lists, board page, post rows and
// the move-post picker), added once.
#pragma once

namespace community {

void ensureCommunityTabCss();

}  // namespace community
