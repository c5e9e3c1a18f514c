// The home shell's one-off requests at start: the version check, the grey status and the
// call that was already ringing. Answers that are not what is expected change nothing.
#pragma once

#include <optional>
#include <string>

#include "app/shell/shell_slots.h"
#include "core/async/task.h"

namespace core {
class Container;
}

namespace app {

// POST v1/check/check-version; an update opens the new-version dialog slot.
core::Task<void> checkForUpdate();

// GET v1/misc/gray-status; status 1 turns grey mode on (never off again).
core::Task<void> fetchGrayStatus(core::Container& container);

// POST v1/live/get-calling without a body; "" on failure.
core::Task<std::string> liveGetCallingApi();

// The invitation of a get-calling answer; nothing for an empty msgId, a missing or
// malformed field, or a content or chat type number that is not known.
std::optional<CallInvite> parsePendingCall(const std::string& body);

}  // namespace app
