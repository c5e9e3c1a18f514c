// App dialogs: a rounded surface of a width class, with an icon header, a body and buttons.
//
//   std::optional<bool> ok = co_await ui::showConfirmDialog(
//       widget, "dialog-warning-symbolic", "确认清除", "确定",
//       {.danger = true, .message = "清除后无法恢复"});
//   // true: confirmed, false: cancelled, none: dismissed (barrier or Escape)
//
// The dialog opens at once; the returned task completes when it closes. Icons are names
// of the icon theme (symbolic icons take the accent colour). Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

#include "core/async/completer.h"
#include "core/async/task.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_types.h"

namespace ui {

// The column of an app dialog, built with the route that closes it.
using DialogColumnBuilder = std::function<Gtk::Widget*(DialogRoute&)>;

// Shows `column` in an AppDialogShell of `size`; `onClose` gets the route's result.
std::shared_ptr<DialogRoute> pushAppDialog(Gtk::Widget& context, const DialogColumnBuilder& column,
                                           AppDialogSize size, bool barrierDismissible,
                                           std::function<void(std::any)> onClose);

// The same, awaiting a result of type R: the value given to route.pop(R), or none when the
// dialog was dismissed or closed without a value.
template <class R>
core::Task<std::optional<R>> showAppDialog(Gtk::Widget& context, DialogColumnBuilder column,
                                           AppDialogSize size, bool barrierDismissible = true) {
  core::Completer<std::optional<R>> done;
  auto result = done.task();
  pushAppDialog(context, column, size, barrierDismissible, [done](std::any value) {
    const R* r = std::any_cast<R>(&value);
    done.complete(r ? std::optional<R>(*r) : std::nullopt);
  });
  return result;
}

struct ConfirmDialogOptions {
  std::function<Gtk::Widget*()> content = {};  // the body instead of `message`
  bool danger = false;
  std::optional<AppDialogVariant> variant = {};  // absent and danger: the danger accent
  AppDialogSize size = AppDialogSize::sm;
  std::optional<std::string> message = {};
  bool barrierDismissible = true;
  std::string cancelText = "取消";
};

// true after the confirm button, false after cancel, none when dismissed. A call with
// neither `message` nor `content` is a programming error: std::invalid_argument.
core::Task<std::optional<bool>> showConfirmDialog(Gtk::Widget& context, const std::string& icon,
                                                  const std::string& title,
                                                  const std::string& confirmLabel,
                                                  ConfirmDialogOptions options = {});

// The dialog's surface: a rounded, shadowed box filled with `surface`.
class AppDialogShell : public Gtk::Box {
 public:
  explicit AppDialogShell(Gtk::Widget& column);
};

// A 36 by 36 tile with the icon in the accent colour, then the bold title.
class AppDialogHeader : public Gtk::Box {
 public:
  AppDialogHeader(const std::string& icon, const std::string& title,
                  std::optional<AppDialogVariant> variant);
};

// `content` when given, else `message` in the tertiary text colour.
class AppDialogBody : public Gtk::Box {
 public:
  AppDialogBody(const std::string& message, Gtk::Widget* content);
};

// The buttons right-aligned, in the order given.
class AppDialogButtonRow : public Gtk::Box {
 public:
  explicit AppDialogButtonRow(const std::vector<Gtk::Widget*>& buttons);
};

// 100 by 36, rounded: danger fill, primary fill, or the neutral background.
class AppDialogButton : public Gtk::Button {
 public:
  AppDialogButton(const std::string& label, std::function<void()> onPressed, bool primary,
                  bool danger);

 private:
  std::function<void()> onPressed_;
};

// The standalone 100 by 36 flat button of forms and ActionConfirmDialog.
Gtk::Button* buildDialogButton(std::function<void()> onPressed, const std::string& label,
                               bool primary = false);

}  // namespace ui
