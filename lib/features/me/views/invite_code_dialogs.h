// The two invite code dialogs: ChangeInviteCodeDialog sets the user's own code,
// EnterInviteCodeDialog sends the code of the person who invited the user. Both send the
// field's text exactly as typed; "确 定" ignores clicks while its request runs.
//
//   me::showChangeInviteCodeDialog(widget, centreRoute);   // a success closes both
//   me::showEnterInviteCodeDialog(widget);                 // a success closes only itself
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <memory>
#include <string>

#include "core/async/task.h"

namespace ui {
class DialogRoute;
}

namespace me {

inline constexpr int kInviteCodeDialogWidth = 220;
inline constexpr int kInviteCodeDialogHeight = 160;

// The single-line field of both dialogs: pill-shaped, the hint "请输入邀请码".
Gtk::Entry* buildInviteCodeField();

class InviteCodeDialog : public Gtk::Box {
 public:
  Gtk::Entry& field() { return *field_; }
  Gtk::Button& closeButton() { return *close_; }
  Gtk::Button& confirmButton() { return *confirm_; }
  bool requestRunning() const { return *running_; }

 protected:
  explicit InviteCodeDialog(std::weak_ptr<ui::DialogRoute> route);
  // The request and what a success does; runs detached, so it must not touch the widget.
  virtual core::Task<void> confirm(std::string code, std::weak_ptr<ui::DialogRoute> self) = 0;

 private:
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* confirm_ = nullptr;
  // Shared with the request, which may end after the dialog has gone.
  std::shared_ptr<bool> running_ = std::make_shared<bool>(false);
};

class ChangeInviteCodeDialog : public InviteCodeDialog {
 public:
  // `centre`: the invitation centre's route, closed with this dialog after a success.
  ChangeInviteCodeDialog(std::weak_ptr<ui::DialogRoute> route,
                         std::weak_ptr<ui::DialogRoute> centre);

 protected:
  core::Task<void> confirm(std::string code, std::weak_ptr<ui::DialogRoute> self) override;

 private:
  std::weak_ptr<ui::DialogRoute> centre_;
};

class EnterInviteCodeDialog : public InviteCodeDialog {
 public:
  explicit EnterInviteCodeDialog(std::weak_ptr<ui::DialogRoute> route);

 protected:
  core::Task<void> confirm(std::string code, std::weak_ptr<ui::DialogRoute> self) override;
};

std::shared_ptr<ui::DialogRoute> showChangeInviteCodeDialog(
    Gtk::Widget& context, std::weak_ptr<ui::DialogRoute> centre);
std::shared_ptr<ui::DialogRoute> showEnterInviteCodeDialog(Gtk::Widget& context);

}  // namespace me
