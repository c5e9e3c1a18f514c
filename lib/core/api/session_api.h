// Sign-out requests of the session.
#pragma once

#include <string>

#include "core/async/task.h"

namespace core {

// POST v1/user/logout {deviceId} on the JSON client; the body. A connection (socket) error
// is logged and gives ""; any other error reaches the caller as a LogoutError.
Task<std::string> logout(std::string deviceId);

// The user's own sign-out: device id, logout, then clearLoginState and the "logout"
// event, whatever the body says. Any other failure leaves the session in place and
// reaches the caller.
Task<void> dashboardSignOut();

}  // namespace core
