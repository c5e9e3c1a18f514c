#include "features/account/code_buttons.h"

namespace account {

struct EmailCodeButton::State {
  CodeButtonVariant variant;
  std::string email;
  std::string typ;
  int countdown = 0;
};

struct PhoneCodeButton::State {
  CodeButtonVariant variant;
  std::string phone;
  int countdown = 0;
};

EmailCodeButton::EmailCodeButton(CodeButtonVariant variant, std::string email, std::string typ)
    : state_(std::make_shared<State>(State{variant, std::move(email), std::move(typ)})) {
  set_label("获取验证码");
}
EmailCodeButton::~EmailCodeButton() = default;
void EmailCodeButton::setEmail(std::string email) { state_->email = std::move(email); }
void EmailCodeButton::setTyp(std::string typ) { state_->typ = std::move(typ); }
void EmailCodeButton::reset() { state_->countdown = 0; }
int EmailCodeButton::countdown() const { return state_->countdown; }
void EmailCodeButton::on_clicked() {}

PhoneCodeButton::PhoneCodeButton(CodeButtonVariant variant, std::string phone)
    : state_(std::make_shared<State>(State{variant, std::move(phone)})) {
  set_label("获取验证码");
}
PhoneCodeButton::~PhoneCodeButton() = default;
void PhoneCodeButton::setPhone(std::string phone) { state_->phone = std::move(phone); }
void PhoneCodeButton::reset() { state_->countdown = 0; }
int PhoneCodeButton::countdown() const { return state_->countdown; }
void PhoneCodeButton::on_clicked() {}

bool isValidEmail(const std::string&) { return false; }
bool isValidPhone(const std::string&) { return false; }

}  // namespace account
