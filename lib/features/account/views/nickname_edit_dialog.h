// NicknameEditDialog: the nickname, prefilled from the service, saved with editNickname.
#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Entry;
class Label;
}  // namespace Gtk

namespace account {

inline constexpr int kNicknameDialogWidth = 460;

class NicknameEditDialog : public Gtk::Box {
 public:
  explicit NicknameEditDialog(ui::DialogRoute& route);

  // Returns at once; the result shows later as a toast or as the dialog closing.
  void save();
  Gtk::Entry& field() { return *field_; }

 private:
  core::Task<void> prefill();
  core::Task<void> runSave();
  void updateCounter();

  // Weak, so the dialog doesn't keep alive the route that shows it.
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::Entry* field_ = nullptr;
  Gtk::Label* counter_ = nullptr;
  // Declared last, so destroyed first, before the pointers its tasks use.
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> openNicknameEditDialog(Gtk::Widget& context);

}  // namespace account
