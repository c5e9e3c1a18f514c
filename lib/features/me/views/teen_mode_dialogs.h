// The teen-mode dialogs. TeenModeDialog explains the mode and offers "开启" / "关闭"; its
// button opens TeenModePasswordDialog, which sends a new password (turning the mode on) or
// has the service check it (turning it off). Only an accepted answer changes the mode, and
// then both dialogs close.
//
//   me::showTeenModeDialog(widget, container);  // a click outside closes it
//
// The password dialog's barrier does not close it, and its close icon gives no result. Its
// button ignores presses while its request runs, so one press sends one request.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/subscription.h"
#include "features/me/teen_mode.h"

namespace core {
class Container;
}
namespace ui {
class DialogRoute;
}

namespace me {

inline constexpr int kTeenModeDialogWidth = 420;
inline constexpr int kTeenModeDialogHeight = 400;
inline constexpr int kTeenPasswordDialogWidth = 380;
inline constexpr int kTeenPasswordDialogHeight = 280;

class TeenModeDialog : public Gtk::Box {
 public:
  TeenModeDialog(core::Container& container, std::weak_ptr<ui::DialogRoute> route);

  Gtk::Button& closeIcon() { return *close_; }
  Gtk::Button& modeButton() { return *mode_; }

 private:
  void redraw(bool on);
  void openPasswordDialog();

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  std::shared_ptr<TeenModeNotifier> teen_;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* mode_ = nullptr;
  core::Subscription sub_;
};

class TeenModePasswordDialog : public Gtk::Box {
 public:
  // `turnOn`: the mode was off, so the password is saved; else it is checked.
  TeenModePasswordDialog(core::Container& container, std::weak_ptr<ui::DialogRoute> route,
                         bool turnOn);

  bool turnsOn() const { return turnOn_; }
  Gtk::Entry& field() { return *field_; }
  Gtk::Button& closeIcon() { return *close_; }
  Gtk::Button& modeButton() { return *mode_; }
  // The error under the field, "" for none.
  std::string errorText() const;
  bool requestRunning() const { return running_; }

  // The mode button's press.
  void submitTeenModePassword();

 private:
  void setError(std::optional<std::string> text);
  void focusField();
  static core::Task<void> send(std::weak_ptr<bool> alive, TeenModePasswordDialog* self,
                               std::shared_ptr<TeenModeNotifier> teen, bool turnOn,
                               std::string password);

  std::weak_ptr<ui::DialogRoute> route_;
  std::shared_ptr<TeenModeNotifier> teen_;
  const bool turnOn_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Label* error_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* mode_ = nullptr;
  bool running_ = false;
  // Expires with the dialog; an answer after that changes nothing here.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::shared_ptr<ui::DialogRoute> showTeenModeDialog(Gtk::Widget& context,
                                                    core::Container& container);
// `onClose` gets true when the mode was changed, false when the dialog closed otherwise.
std::shared_ptr<ui::DialogRoute> showTeenModePasswordDialog(Gtk::Widget& context,
                                                            core::Container& container, bool turnOn,
                                                            std::function<void(bool)> onClose = {});

}  // namespace me
