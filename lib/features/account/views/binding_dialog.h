// The dialogs that bind an e-mail address or a phone number to the account, or replace the
// bound one after checking it with a code.
//
//   account::showEmailBindingDialog(widget, account::kBindingModeChange, settingsRoute);
//
// `openedFrom` is the dialog that opened this one (the settings dialog): a successful bind
// closes it too. Without it only the binding dialog closes.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/account/binding.h"
#include "ui/dialogs/dialog_host.h"

namespace account {

class EmailCodeButton;
class PhoneCodeButton;

class BindingDialog : public Gtk::Box {
 public:
  BindingDialog(ui::DialogRoute& route, BindingKind kind, std::string mode,
                std::weak_ptr<ui::DialogRoute> openedFrom);
  ~BindingDialog() override;

  bool bindStep() const { return showsBindStep(mode_, checkPassed_); }
  Gtk::Entry& addressField() { return *address_; }
  Gtk::Entry& codeField() { return *code_; }
  Gtk::Button& codeButton();
  Gtk::Button& submitButton() { return *submit_; }

 private:
  void onAddressChanged();
  void onCodeChanged();
  void submit();
  core::Task<void> runCheck(std::string address, std::string code);
  core::Task<void> runBind(std::string address, std::string code);
  void passCheck();
  void showStep();
  void setCodeTarget(const std::string& address);

  ui::DialogRoute& route_;
  BindingKind kind_;
  std::string mode_;
  std::weak_ptr<ui::DialogRoute> openedFrom_;
  const BindingTexts& texts_;
  std::string checkValue_, checkCode_, newValue_, newCode_;
  bool checkPassed_ = false;
  Gtk::Label* heading_ = nullptr;
  Gtk::Entry* address_ = nullptr;
  Gtk::Entry* code_ = nullptr;
  EmailCodeButton* emailButton_ = nullptr;
  PhoneCodeButton* phoneButton_ = nullptr;
  Gtk::Button* submit_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showEmailBindingDialog(
    Gtk::Widget& context, std::string mode, std::shared_ptr<ui::DialogRoute> openedFrom = nullptr);
std::shared_ptr<ui::DialogRoute> showPhoneBindingDialog(
    Gtk::Widget& context, std::string mode, std::shared_ptr<ui::DialogRoute> openedFrom = nullptr);

}  // namespace account
