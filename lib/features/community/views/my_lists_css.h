// The CSS classes of the "我的" panes: own and collected posts, the reward record lists and
// the blocked authors, added once.
#pragma once

namespace community {

void ensureMyListsCss();

}  // namespace community
