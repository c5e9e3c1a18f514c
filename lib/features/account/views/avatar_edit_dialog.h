// AvatarEditDialog: picks an image, previews it, uploads it and sets it as the avatar.
//
//   account::openAvatarEditDialog(anyWidgetInWindow);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Button;
class Label;
class Revealer;
}  // namespace Gtk

namespace account {

class AvatarPreview;

inline constexpr int kAvatarDialogWidth = 400;
inline constexpr std::int64_t kGifAvatarVip = 0;  // isVip value of a non-member

class AvatarEditDialog : public Gtk::Box {
 public:
  explicit AvatarEditDialog(ui::DialogRoute& route);

  void pick();
  void save();

  const std::string& pickedPath() const { return pickedPath_; }
  bool gifNoticeShown() const;
  AvatarPreview& preview() { return *preview_; }

 private:
  core::Task<void> runPick();
  core::Task<void> runSave();
  void showPicked();

  std::weak_ptr<ui::DialogRoute> route_;
  std::string pickedPath_;
  bool gif_ = false;
  AvatarPreview* preview_ = nullptr;
  Gtk::Label* pickLabel_ = nullptr;
  Gtk::Revealer* coinNotice_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> openAvatarEditDialog(Gtk::Widget& context);

}  // namespace account
