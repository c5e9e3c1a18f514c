// Account deactivation in two dialogs: DeactivateAccountDialog proves control of the bound
// phone number or e-mail address with a code; ConfirmDeactivationDialog names the account,
// holds its confirm button back for five seconds and then deletes the account. Success
// signs out on this device (no logout request) and closes both dialogs.
//
//   account::showDeactivateAccountDialog(widget);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>
#include <string>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace account {

inline constexpr const char* kVerifyByPhone = "phone_login_user";
inline constexpr const char* kVerifyByEmail = "email_register_user";
inline constexpr int kDeactivationCountdownSeconds = 5;

class DeactivateAccountDialog : public Gtk::Box {
 public:
  explicit DeactivateAccountDialog(ui::DialogRoute& route);
  ~DeactivateAccountDialog() override;

  const std::string& mode() const { return mode_; }
  // Shown only while no valid mode is set (a programming error).
  void setMode(std::string mode);

 private:
  void buildDeactivationForm();
  void submitDeactivationForm();
  void scheduleSwitch(bool toEmail);
  void switchToEmailVerification();
  void switchToPhoneVerification();

  ui::DialogRoute& route_;
  std::string mode_ = kVerifyByPhone;
  std::string phone_, phoneCode_, email_, emailCode_;
  Gtk::Box* form_ = nullptr;
  sigc::connection pendingSwitch_;
};

class ConfirmDeactivationDialog : public Gtk::Box {
 public:
  // `first` is the verification dialog beneath; success closes it too.
  ConfirmDeactivationDialog(ui::DialogRoute& route, std::weak_ptr<ui::DialogRoute> first,
                            std::string email, std::string phone, std::string captcha);
  ~ConfirmDeactivationDialog() override;

  int countdown() const { return countdown_; }
  Gtk::Button& confirmButton() { return *confirm_; }

 private:
  void startDeactivationCountdown();
  void tick();
  void showCountdown();
  void confirmDeactivation();
  core::Task<void> runCancelUser();
  void onCancelUserAnswer(const std::string& answer);

  ui::DialogRoute& route_;
  std::weak_ptr<ui::DialogRoute> first_;
  std::string email_, phone_, captcha_;
  int countdown_ = 0;
  core::TimerHandle timer_;
  Gtk::Button* confirm_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showDeactivateAccountDialog(Gtk::Widget& context);
std::shared_ptr<ui::DialogRoute> showConfirmDeactivationDialog(Gtk::Widget& context,
                                                               std::weak_ptr<ui::DialogRoute> first,
                                                               std::string email, std::string phone,
                                                               std::string captcha);

}  // namespace account
