// The requests of the avatar, nickname and profile dialogs.
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/user.pb.h"
#include "features/account/profile_values.h"

namespace account {

// v1/user/edit-avatar and v1/user/edit-nickname (protobuf); any failure is rethrown as
// AccountRequestError carrying the caught error.
core::Task<proto::UserEditResponse> editAvatar(std::string avatarUrl);
core::Task<proto::UserEditResponse> editNickname(std::string nickname);

// POST v1/user/save-user-data (JSON) with saveUserDataBody(values); failures are logged
// and give "".
core::Task<std::string> saveUserData(SaveUserDataValues values);

}  // namespace account
