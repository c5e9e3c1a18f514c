// The sign-in page's state and actions: phone and e-mail sign-in, password reset and
// e-mail registration. The page shows the state and forwards input; toasts, the ban page
// and the home shell are reached through the hooks below.
#pragma once

#include <functional>
#include <string>

#include "core/async/task.h"

namespace core {
class Container;
}

namespace account {

inline constexpr const char* kPhoneLogin = "phone_login";
inline constexpr const char* kEmailLogin = "email_login";
inline constexpr const char* kForgetPassword = "forget_password";
inline constexpr const char* kEmailRegister = "email_register";

struct LoginState {
  std::string mode = kPhoneLogin;
  std::string phone;
  std::string smsCode;
  std::string email;  // shared by the e-mail forms
  std::string loginPassword;
  std::string resetCode;
  std::string newPassword;
  std::string registerCode;
  std::string registerPassword;
  bool agreed = false;
};

// What the server said of a banned account.
struct BanNotice {
  std::string msg;
  std::string userId;
  std::string banReason;
};

class LoginModel {
 public:
  struct Hooks {
    std::function<void(const std::string&)> toast;
    std::function<void()> modeChanged;  // rebuild the form
    std::function<void(bool)> busyChanged;
    std::function<void(const BanNotice&)> banned;
    // After the token is stored: the page is replaced by the home shell. The model may be
    // gone when this returns.
    std::function<void()> signedIn;
  };

  LoginModel(core::Container& container, Hooks hooks);

  const LoginState& state() const { return state_; }
  // Field edits write the record at once; they do not rebuild.
  LoginState& fields() { return state_; }
  void toggleAgreed() { state_.agreed = !state_.agreed; }

  void switchLoginMode(const std::string& mode);

  // Each ignores a call while any submission is still waiting for its answer, and every
  // call once a sign-in succeeded.
  core::Task<void> submitPhoneLogin();
  core::Task<void> submitEmailLogin();
  core::Task<void> submitPasswordReset();
  core::Task<void> submitEmailRegister();

  bool busy() const { return busy_; }

 private:
  core::Task<void> signIn(bool byPhone);
  void handleSignInAnswer(const std::string& answer, bool byPhone);
  void setBusy(bool busy);
  bool accepting() const { return !busy_ && !signedIn_; }

  core::Container& container_;
  Hooks hooks_;
  LoginState state_;
  bool busy_ = false;
  bool signedIn_ = false;
};

}  // namespace account
