/*
 * Sends the profile edits. Avatar and nickname share postUserEdit, which turns standard exceptions
 * into one error type for the dialogs to catch, while the profile form goes out as JSON and
 * reports failure as an empty answer.
 */
#include "features/account/profile_api.h"

#include <exception>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "features/account/api.h"

namespace account {

namespace {

core::Task<proto::UserEditResponse> postUserEdit(std::string path, proto::UserEditRequest request) {
  std::string failure;
  try {
    auto exchange = core::ApiClient::instance().protobuf().postMessage<proto::UserEditResponse>(
        path, std::move(request));
    proto::UserEditResponse answer = co_await std::move(exchange);
    co_return answer;
  } catch (const std::exception& e) {
    // Only the text of the caught error survives, not its type: a timeout could read
    // "v1/user/edit-avatar failed: timeout".
    failure = path + " failed: " + e.what();
  }
  throw AccountRequestError(failure);
}

}  // namespace

core::Task<proto::UserEditResponse> editAvatar(std::string avatarUrl) {
  proto::UserEditRequest request;
  // Only the edited field is set; the path tells the service which edit is meant.
  request.set_avatarurl(avatarUrl);
  auto exchange = postUserEdit("v1/user/edit-avatar", std::move(request));
  co_return co_await std::move(exchange);
}

core::Task<proto::UserEditResponse> editNickname(std::string nickname) {
  proto::UserEditRequest request;
  request.set_nickname(nickname);
  auto exchange = postUserEdit("v1/user/edit-nickname", std::move(request));
  co_return co_await std::move(exchange);
}

core::Task<std::string> saveUserData(SaveUserDataValues values) {
  auto request = core::postJsonOrEmpty("v1/user/save-user-data", saveUserDataBody(values));
  co_return co_await std::move(request);
}

}  // namespace account
