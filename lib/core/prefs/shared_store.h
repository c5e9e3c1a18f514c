// The process's one preferences store, for code that may run before start-up opened it.
#pragma once

#include <memory>

#include "core/async/task.h"
#include "core/prefs/preferences.h"

namespace core {

// The store start-up set; when there is none yet, the default file is opened and becomes the
// process's store (unless another opening set one meanwhile, which is then the one given).
Task<std::shared_ptr<Preferences>> awaitPreferencesStore();

}  // namespace core
