#include "features/account/api.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/log/log.h"

namespace account {

core::Task<std::string> verificationLogin(std::string mobile, std::string captcha,
                                          std::string deviceId, std::string platform) {
  nlohmann::ordered_json body;
  body["mobile"] = mobile;
  body["captcha"] = captcha;
  body["deviceId"] = deviceId;
  body["platform"] = platform;
  auto request = postAccountJson("v1/user/verification-login", std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> emailLogin(std::string email, std::string password, std::string deviceId,
                                   std::string platform) {
  nlohmann::ordered_json body;
  body["email"] = email;
  body["password"] = password;
  body["deviceId"] = deviceId;
  body["platform"] = platform;
  auto request = postAccountJson("v1/user/email-login", std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> forgetPassword(std::string email, std::string captcha,
                                       std::string password) {
  nlohmann::ordered_json body;
  body["email"] = email;
  body["captcha"] = captcha;
  body["password"] = password;
  auto request = postAccountJson("v1/user/forget-password", std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> emailRegister(std::string email, std::string captcha,
                                      std::string password) {
  nlohmann::ordered_json body;
  body["email"] = email;
  body["captcha"] = captcha;
  body["password"] = password;
  auto request = postAccountJson("v1/user/email-register", std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> banAppeal(std::string reason, std::string userId) {
  nlohmann::ordered_json body;
  body["reason"] = reason;
  body["userId"] = userId;
  auto request = core::postJsonOrEmpty("v1/user/ban-appeal", std::move(body));
  co_return co_await std::move(request);
}

core::Task<proto::UserInfoResponse> getUserInfo() {
  std::string path = "v1/user/info";
  std::string failure;
  try {
    auto request = core::ApiClient::instance().protobuf().getMessage<proto::UserInfoResponse>(path);
    proto::UserInfoResponse answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    failure = std::string("getUserInfo failed: ") + e.what();
  }
  throw AccountRequestError(failure);
}

core::Task<std::string> getUserData() {
  std::string path = "v1/user/get-user-data";
  try {
    std::string noBody;
    auto request = core::ApiClient::instance().json().post(path, noBody);
    core::HttpResponse answer = co_await std::move(request);
    co_return answer.body;
  } catch (const std::exception& e) {
    core::appLog(std::string("getUserData failed: ") + e.what());
  }
  co_return "";
}

core::Task<std::string> getMyTaskInfo() {
  std::string path = "v1/coin/task/my-task-info";
  std::string noBody;
  auto request = core::ApiClient::instance().json().post(path, noBody);
  core::HttpResponse answer = co_await std::move(request);
  co_return answer.body;
}

core::Task<proto::MedalListResponse> medalList() {
  std::string path = "v1/user/medal";
  proto::MedalListRequest request;
  auto exchange =
      core::ApiClient::instance().protobuf().postMessage<proto::MedalListResponse>(path, request);
  proto::MedalListResponse answer = co_await std::move(exchange);
  co_return answer;
}

core::Task<std::string> postAccountJson(std::string path, nlohmann::ordered_json body) {
  std::string failure;
  try {
    auto request = core::ApiClient::instance().json().postJson(path, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    failure = path + " failed: " + e.what();
  }
  throw AccountRequestError(failure);
}

}  // namespace account
