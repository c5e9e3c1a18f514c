// The start-up's two steps on chat.db; neither fails: problems are logged and the
// application runs without the response cache.
#pragma once

#include "core/async/task.h"

namespace app {

// Creates the tables chat.db lacks (on a short-lived second handle).
core::Task<void> completeChatDbSchema();
// Opens chat.db for the response cache.
core::Task<void> openChatDatabase();

}  // namespace app
