// The "获取验证码" buttons of the account forms: check the address, pass the image captcha,
// ask the service to send a code, then count down 60 seconds before the next request.
#pragma once

#include <gtkmm/button.h>

#include <memory>
#include <string>

namespace account {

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

bool isValidEmail(const std::string& email);
bool isValidPhone(const std::string& phone);

}  // namespace account
