// The "获取验证码" buttons of the account forms: check the address, pass the image captcha,
// ask the service to send a code, then count down 60 seconds before the next request.
#pragma once

#include <gtkmm/button.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "features/account/captcha_data.h"

namespace account {

inline constexpr const char* kEmailCodePath = "v1/verification/get-email-verification-code";
inline constexpr const char* kSmsCodePath = "v1/verification/get-verification-code";
// Seconds between two code requests of one button.
inline constexpr int kCodeCountdownSeconds = 60;

// A code request that failed on its way (transport, HTTP status); wraps the cause's text.
class CodeRequestError : public std::runtime_error {
 public:
  explicit CodeRequestError(const std::string& message) : std::runtime_error(message) {}
};

// POST v1/verification/get-email-verification-code {email, typ, captcha fields...} on the
// JSON client; the answer's body text.
core::Task<std::string> requestEmailCode(std::string email, std::string typ, CaptchaAnswer answer);
// POST v1/verification/get-verification-code {mobile, platform, captcha fields...}.
core::Task<std::string> requestSmsCode(std::string mobile, CaptchaAnswer answer);

// How a button treats its address and the answer (see code_buttons.cc).
enum class CodeButtonVariant { login, binding, deactivation };

class EmailCodeButton : public Gtk::Button {
 public:
  EmailCodeButton(CodeButtonVariant variant, std::string email, std::string typ);
  ~EmailCodeButton() override;

  void setEmail(std::string email);
  void setTyp(std::string typ);
  // Stops the countdown and shows the ready face again.
  void reset();
  // Seconds left before the next request; 0 when ready.
  int countdown() const;

  struct State;

 protected:
  void on_clicked() override;

 private:
  std::shared_ptr<State> state_;
};

class PhoneCodeButton : public Gtk::Button {
 public:
  PhoneCodeButton(CodeButtonVariant variant, std::string phone);
  ~PhoneCodeButton() override;

  void setPhone(std::string phone);
  void reset();
  int countdown() const;

  struct State;

 protected:
  void on_clicked() override;

 private:
  std::shared_ptr<State> state_;
};

// Contains "@".
bool isValidEmail(const std::string& email);
// Exactly 11 characters, the first "1".
bool isValidPhone(const std::string& phone);

}  // namespace account
