// The requests of the e-mail and phone binding dialogs: the check of the bound address and
// the bind of the new one. Each returns the answer body; any failure is rethrown as
// AccountRequestError carrying the cause.
#pragma once

#include <string>

#include "core/async/task.h"

namespace account {

inline constexpr const char* kChangeEmailCheckPath = "v1/user/change-email-check";
inline constexpr const char* kBindEmailPath = "v1/user/bing-email";
inline constexpr const char* kChangePhoneCheckPath = "v1/user/change-phone-check";
inline constexpr const char* kBindPhonePath = "v1/user/bing-phone";

core::Task<std::string> changeEmailCheck(std::string email, std::string captcha);
core::Task<std::string> bindEmail(std::string email, std::string captcha);
core::Task<std::string> changePhoneCheck(std::string phone, std::string captcha);
core::Task<std::string> bindPhone(std::string phone, std::string captcha);

}  // namespace account
