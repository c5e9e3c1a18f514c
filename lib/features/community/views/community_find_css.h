// The CSS classes of the community search page, the board groups drawer and the group posts
// drawer, added once.
#pragma once

namespace community {

void ensureCommunityFindCss();

}  // namespace community
