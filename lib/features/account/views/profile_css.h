// The stylesheet part of the avatar, nickname and profile dialogs and their pickers.
#pragma once

namespace account {

void addProfileCss();

}  // namespace account
