/*
 * Posts phone, email and captcha as one JSON object to kCancelUserPath and returns the answer's
 * text undecoded, so the caller must read the outcome from it.
 */
#include "features/account/deactivation_api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"

namespace account {

core::Task<std::string> cancelUser(std::string phone, std::string email, std::string captcha) {
  nlohmann::ordered_json body;
  body["phone"] = phone;
  body["email"] = email;
  body["captcha"] = captcha;
  std::string path = kCancelUserPath;
  auto request = core::ApiClient::instance().json().postJson(path, std::move(body));
  std::string answer = co_await std::move(request);
  co_return answer;
}

}  // namespace account
