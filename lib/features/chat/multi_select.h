// Whether the chat page is in multi-select mode: one flag for the whole application.
#pragma once

#include "core/state/provider.h"

namespace chat {

extern const core::Provider<core::StateHolder<bool>> multiSelectModeProvider;

}  // namespace chat
