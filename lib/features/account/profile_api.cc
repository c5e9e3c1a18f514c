#include "features/account/profile_api.h"

#include <exception>

#include "core/api/api_client.h"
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
    failure = path + " failed: " + e.what();
  }
  throw AccountRequestError(failure);
}

}  // namespace

core::Task<proto::UserEditResponse> editAvatar(std::string avatarUrl) {
  proto::UserEditRequest request;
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
  std::string path = "v1/user/save-user-data";
  try {
    auto request = core::ApiClient::instance().json().postJson(path, saveUserDataBody(values));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return "";
}

}  // namespace account
