/*
 * Defines the application-wide multi-select flag, which starts out false.
 */
#include "features/chat/multi_select.h"

namespace chat {

const core::Provider<core::StateHolder<bool>> multiSelectModeProvider =
    core::stateProvider("multiSelectModeProvider", false);

}  // namespace chat
