// The settings dialog (440 by 620): account rows (phone, e-mail), theme, message sound,
// signed-in devices, draft sync, still GIF avatars, the download folder, network
// diagnosis, teen mode and account deactivation. A click outside closes it; a long press
// on its title opens the developer page.
//
//   me::showSettingsDialog(widget, container);
//
// It keeps no state of its own: the switches show their holders, the account texts the
// signed-in user, the folder line a fresh lookup at each redraw. Row dialogs lie over it
// and leave it as it was, except a successful binding, which closes it too.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}
namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace me {

inline constexpr int kSettingsDialogWidth = 440;
inline constexpr int kSettingsDialogHeight = 620;
inline constexpr char kSettingsTitle[] = "⚙ 设置";
inline constexpr char kNetworkInfoTitle[] = "网络诊断";

// Asks for a folder and stores it as "fileStoragePath" (when the preferences store is
// open); false, and nothing changed, when the chooser was cancelled.
core::Task<bool> chooseStorageFolder(Gtk::Widget* parent);

class SettingsDialog : public Gtk::Box {
 public:
  SettingsDialog(core::Container& container, std::weak_ptr<ui::DialogRoute> route);

  Gtk::EventBox& titleArea() { return *titleArea_; }
  ui::TapArea& phoneRow() { return *phoneRow_; }
  ui::TapArea& emailRow() { return *emailRow_; }
  Gtk::Label& phoneText() { return *phoneText_; }
  Gtk::Label& emailText() { return *emailText_; }
  Gtk::Button& themeButton() { return *themeButton_; }
  // "weather-clear-night-symbolic" (dark) or "weather-clear-symbolic".
  std::string themeIconName() const;
  ui::TapArea& soundRow() { return *soundRow_; }
  ui::TapArea& devicesRow() { return *devicesRow_; }
  Gtk::Switch& draftSyncSwitch() { return *draftSwitch_; }
  Gtk::Switch& gifSwitch() { return *gifSwitch_; }
  ui::TapArea& folderRow() { return *folderRow_; }
  Gtk::Label& folderText() { return *folderText_; }
  ui::TapArea& networkRow() { return *networkRow_; }
  ui::TapArea& teenRow() { return *teenRow_; }
  Gtk::Label& teenText() { return *teenText_; }
  ui::TapArea& deactivateRow() { return *deactivateRow_; }

 private:
  void buildTitle();
  void buildRows(Gtk::Box& list);
  void redraw();
  void redrawTeenText(bool on);
  core::Task<void> pickFolder();
  void openBinding(bool phone);

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::EventBox* titleArea_ = nullptr;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  ui::TapArea* phoneRow_ = nullptr;
  ui::TapArea* emailRow_ = nullptr;
  Gtk::Label* phoneText_ = nullptr;
  Gtk::Label* emailText_ = nullptr;
  Gtk::Button* themeButton_ = nullptr;
  Gtk::Image* themeIcon_ = nullptr;
  ui::TapArea* soundRow_ = nullptr;
  ui::TapArea* devicesRow_ = nullptr;
  Gtk::Switch* draftSwitch_ = nullptr;
  Gtk::Switch* gifSwitch_ = nullptr;
  ui::TapArea* folderRow_ = nullptr;
  Gtk::Label* folderText_ = nullptr;
  ui::TapArea* networkRow_ = nullptr;
  ui::TapArea* teenRow_ = nullptr;
  Gtk::Label* teenText_ = nullptr;
  ui::TapArea* deactivateRow_ = nullptr;
  bool redrawing_ = false;
  bool picking_ = false;
  core::Subscription themeSub_, draftSub_, teenSub_;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showSettingsDialog(Gtk::Widget& context,
                                                    core::Container& container);

// The "网络诊断" row: the files feature's page through app::networkInfoSlot(), or a
// placeholder dialog while nothing fills the slot.
void openNetworkInfo(Gtk::Widget& context, core::Container& container);

}  // namespace me
