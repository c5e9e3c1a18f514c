// The captcha service: fetches one image captcha on a client of its own. That client has
// no session hooks and sends no session token: the captcha is asked for before sign-in and
// must not carry a session to a host that only hands out pictures.
#pragma once

#include <string>

#include "core/async/task.h"
#include "features/account/captcha_data.h"

namespace account {

inline constexpr const char* kCaptchaPath = "v1/captcha/get";

class CaptchaService {
 public:
  static CaptchaService& instance();

  // POST v1/captcha/get without a body. code 1: the captcha of `data`; any other code:
  // CaptchaError with `msg` ("获取验证码失败" without one). Transport errors and a body that
  // is not a JSON object are raised as they are (core::ApiError).
  core::Task<CaptchaData> getCaptcha();

  // The base address: the chat API host of the settings, read at each request.
  std::string baseUrl() const;

 private:
  CaptchaService();
};

inline core::Task<CaptchaData> getCaptcha() { return CaptchaService::instance().getCaptcha(); }

}  // namespace account
