// The signed-in user's record as the me tab's pages read it: the account's one holder
// (loads v1/user/info, replaces core::currentUser, then reloads the medals). The
// beta-tester flag those medals set is account::isBetaTester().
#pragma once

#include "features/account/current_user.h"
#include "features/account/medals.h"

namespace me {

inline const core::Provider<account::CurrentUserHolder>& userInfoProvider =
    account::currentUserProvider;

}  // namespace me
