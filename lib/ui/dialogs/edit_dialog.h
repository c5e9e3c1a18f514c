// The frame of the larger edit dialogs (create bot, create group, avatar, nickname, profile,
// add friend): a header band with an icon tile, title, subtitle and close button, above a
// scrolling body.
//
//   ui::pushEditDialog(widget, 480, std::nullopt, [](ui::DialogRoute& r) {
//     auto* body = buildForm(r);
//     return Gtk::make_managed<ui::EditDialogFrame>(r, "修改昵称", "设置新的昵称", *body,
//                                                  "document-edit-symbolic");
//   });
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/dialogs/dialog_host.h"

namespace ui {

// Share of the window's height an edit dialog may take when it names no maximum.
inline constexpr double kEditDialogHeightShare = 0.85;

class EditDialogFrame : public Gtk::Box {
 public:
  EditDialogFrame(DialogRoute& route, const std::string& title, const std::string& subtitle,
                  Gtk::Widget& body, const std::string& icon = "");
};

// Shows a frame `width` wide at most and `maxHeight` high (absent: 85 % of the window).
std::shared_ptr<DialogRoute> pushEditDialog(
    Gtk::Widget& context, int width, std::optional<int> maxHeight,
    const std::function<EditDialogFrame*(DialogRoute&)>& build,
    std::function<void(std::any)> onClose = {});

// Filled with primary, the icon before the label; at least 110 by 42.
class EditDialogConfirmButton : public Gtk::Button {
 public:
  EditDialogConfirmButton(const std::string& label, std::function<void()> onPressed,
                          const std::string& icon = "");

 private:
  std::function<void()> onPressed_;
};

// Outlined "取消"; at least 100 by 42.
class EditDialogCancelButton : public Gtk::Button {
 public:
  explicit EditDialogCancelButton(std::function<void()> onPressed);

 private:
  std::function<void()> onPressed_;
};

// A rounded section card inside an edit dialog.
class EditDialogCard : public Gtk::Box {
 public:
  EditDialogCard(Gtk::Widget& child, int padding);
};

}  // namespace ui
