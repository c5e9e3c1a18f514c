// Forgetting the picture of a recalled or deleted message, so that no view shows it again
// from a cache: the image cache's file and index entry, then the decoded pictures of the
// address in memory. Views that show it already keep it until they are rebuilt. Main loop
// only.
#pragma once

#include <string>

#include "core/async/task.h"

namespace chat {

// True when a decoded picture of the address left memory. A failure of the image cache is
// logged; the memory eviction runs all the same.
core::Task<bool> evictCachedImage(std::string url);

}  // namespace chat
