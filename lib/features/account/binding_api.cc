#include "features/account/binding_api.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "features/account/api.h"

namespace account {

namespace {

// The body carries a verification code, so only the path reaches the error text.
core::Task<std::string> postBinding(std::string path, std::string key, std::string address,
                                    std::string captcha) {
  nlohmann::ordered_json body;
  body[key] = address;
  body["captcha"] = captcha;
  auto request = postAccountJson(std::move(path), std::move(body));
  co_return co_await std::move(request);
}

}  // namespace

core::Task<std::string> changeEmailCheck(std::string email, std::string captcha) {
  auto request = postBinding(kChangeEmailCheckPath, "email", std::move(email), std::move(captcha));
  co_return co_await std::move(request);
}

core::Task<std::string> bindEmail(std::string email, std::string captcha) {
  auto request = postBinding(kBindEmailPath, "email", std::move(email), std::move(captcha));
  co_return co_await std::move(request);
}

core::Task<std::string> changePhoneCheck(std::string phone, std::string captcha) {
  auto request = postBinding(kChangePhoneCheckPath, "phone", std::move(phone), std::move(captcha));
  co_return co_await std::move(request);
}

core::Task<std::string> bindPhone(std::string phone, std::string captcha) {
  auto request = postBinding(kBindPhonePath, "phone", std::move(phone), std::move(captcha));
  co_return co_await std::move(request);
}

}  // namespace account
