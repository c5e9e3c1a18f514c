// LoginPage: the signed-out user's only screen. The form of the current mode on the left
// (phone sign-in, e-mail sign-in, password reset, e-mail registration), the picture on the
// right. The logic lives in LoginModel; this view shows it and forwards input.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "features/account/login_model.h"
#include "features/account/views/login_decoration.h"

namespace core {
class Container;
}

namespace account {

class EmailCodeButton;
class PhoneCodeButton;

class LoginPage : public Gtk::Box {
 public:
  explicit LoginPage(core::Container& container);
  ~LoginPage() override;

  LoginModel& model() { return model_; }
  void switchLoginMode(const std::string& mode) { model_.switchLoginMode(mode); }

  // The live code buttons of the current form, or null.
  EmailCodeButton* emailCodeButton() const { return emailButton_; }
  PhoneCodeButton* phoneCodeButton() const { return phoneButton_; }

  // Opens the web site's page at `path` when the desktop can open it.
  static void openSupportPage(const std::string& url);

 private:
  void rebuild();
  Gtk::Widget* buildForm();
  Gtk::Widget* buildPhoneLogin();
  Gtk::Widget* buildEmailLogin();
  Gtk::Widget* buildCodeForm(bool reset);
  Gtk::Box* titleAndLinks(const std::string& title, const std::string& hint,
                          const std::string& link, const std::string& target);
  Gtk::Widget* agreementRow();
  Gtk::Widget* submitButton(const std::string& label, void (LoginPage::*action)());
  void submitPhoneLogin();
  void submitEmailLogin();
  void submitPasswordReset();
  void submitEmailRegister();
  void showBanPage(const BanNotice& notice);
  void replaceWithHomeShell();
  void setBusyLook(bool busy);

  LoginModel model_;
  Gtk::Box formColumn_;
  std::unique_ptr<Gtk::Widget> form_;
  LoginDecoration decoration_;
  EmailCodeButton* emailButton_ = nullptr;
  PhoneCodeButton* phoneButton_ = nullptr;
  Gtk::Button* submit_ = nullptr;
  // Last: its tasks end before the members they use.
  core::TaskScope tasks_;
};

}  // namespace account
