// The signed-in devices dialog: every client signed in to the account, this device marked,
// and "下线" for the others.
//
//   account::showOnlineDevicesDialog(widget);
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>

#include "features/account/devices.h"
#include "ui/dialogs/dialog_host.h"

namespace account {

inline constexpr int kDevicesDialogWidth = 480;
inline constexpr int kDevicesDialogHeight = 560;

class OnlineDevicesDialog : public Gtk::Box {
 public:
  explicit OnlineDevicesDialog(ui::DialogRoute& route);
  ~OnlineDevicesDialog() override;

  const OnlineDevicesModel& model() const { return *model_; }

 private:
  void rebuild();
  Gtk::Widget* buildBody();
  Gtk::Widget* buildRow(const proto::WSUserLoginData& device, std::size_t index);

  ui::DialogRoute& route_;
  std::unique_ptr<OnlineDevicesModel> model_;
  Gtk::Label* subtitle_ = nullptr;
  Gtk::Box* bodySlot_ = nullptr;
};

std::shared_ptr<ui::DialogRoute> showOnlineDevicesDialog(Gtk::Widget& context);

}  // namespace account
