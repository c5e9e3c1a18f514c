// The account requests of the sign-in pages, the ban appeal and the user's own data.
// JSON functions return the answer body; the protobuf ones the parsed answer.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "core/proto/user.pb.h"

namespace account {

inline constexpr const char* kPlatform = "linux";

// The sign-in and registration requests raise any error of the request, wrapped
// (AccountRequestError), so the page can show its own failure text.
core::Task<std::string> verificationLogin(std::string mobile, std::string captcha,
                                          std::string deviceId, std::string platform);
core::Task<std::string> emailLogin(std::string email, std::string password, std::string deviceId,
                                   std::string platform);
core::Task<std::string> forgetPassword(std::string email, std::string captcha,
                                       std::string password);
core::Task<std::string> emailRegister(std::string email, std::string captcha, std::string password);

// Errors are logged and give "".
core::Task<std::string> banAppeal(std::string reason, std::string userId);

// GET v1/user/info; any failure is rethrown as AccountRequestError.
core::Task<proto::UserInfoResponse> getUserInfo();

// POST v1/user/get-user-data; errors are logged and give "".
core::Task<std::string> getUserData();

// POST v1/coin/task/my-task-info; failures reach the caller.
core::Task<std::string> getMyTaskInfo();

// POST v1/user/medal; failures reach the caller (loadMyMedals swallows them).
core::Task<proto::MedalListResponse> medalList();

class AccountRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// POSTs `body` on the JSON client and gives the answer body; any failure is rethrown as
// AccountRequestError naming only the path (the bodies carry passwords and codes).
core::Task<std::string> postAccountJson(std::string path, nlohmann::ordered_json body);

}  // namespace account
