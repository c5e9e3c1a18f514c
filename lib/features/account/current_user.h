// The signed-in user's own record and task information, as shared asynchronous holders.
#pragma once

#include <nlohmann/json.hpp>

#include "core/async/task.h"
#include "core/proto/user.pb.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"

namespace account {

using CurrentUserHolder = core::AsyncValueHolder<proto::User>;
using TaskInfoHolder = core::AsyncValueHolder<nlohmann::json>;

// Loads getUserInfo, replaces core::currentUser with its user (empty when it has none),
// starts loadMyMedals; the value is that user. A failure leaves currentUser as it was.
extern const core::Provider<CurrentUserHolder> currentUserProvider;

// The decoded answer of getMyTaskInfo.
extern const core::Provider<TaskInfoHolder> myTaskInfoProvider;

// The load above without the holder (the focus refresh).
core::Task<proto::User> loadCurrentUser();

}  // namespace account
