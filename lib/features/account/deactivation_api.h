// The account deactivation request.
#pragma once

#include <string>

#include "core/async/task.h"

namespace account {

inline constexpr const char* kCancelUserPath = "v1/user/cancel-user";

// POST v1/user/cancel-user {phone, email, captcha}; the answer body. Any error of the
// request reaches the caller.
core::Task<std::string> cancelUser(std::string phone, std::string email, std::string captcha);

}  // namespace account
