#include "ui/dialogs/action_confirm.h"

#include <gtkmm/label.h>

#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_css.h"

namespace ui {

namespace {

constexpr int kSpacing = 12;
constexpr int kButtonGap = 16;
constexpr int kButtonsTop = 8;

Gtk::Label* line(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(1);
  return label;
}

}  // namespace

ActionConfirmDialog::ActionConfirmDialog(DialogRoute& route, const std::string& targetName,
                                         const std::string& action, std::function<void()> onConfirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kSpacing) {
  ensureDialogCss();
  get_style_context()->add_class("action-confirm-shell");
  pack_start(*line(action, "action-confirm-heading"), false, false);
  pack_start(*line(action + " " + targetName + "?", "action-confirm-line"), false, false);
  if (action == kStopAction) {
    pack_start(*line(kStopWarning, "action-confirm-warning"), false, false);
  }
  auto close = popWith(route);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kButtonGap);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->set_margin_top(kButtonsTop);
  row->pack_start(*buildDialogButton(close, "关闭"), false, false);
  row->pack_start(*buildDialogButton(
                      [close, onConfirm = std::move(onConfirm)] {
                        if (onConfirm) onConfirm();
                        close();
                      },
                      "确认", true),
                  false, false);
  pack_start(*row, false, false);
}

std::shared_ptr<DialogRoute> ActionConfirmDialog::show(Gtk::Widget& context,
                                                       const std::string& targetName,
                                                       const std::string& action,
                                                       std::function<void()> onConfirm) {
  ModalOptions o;
  o.maxWidth = kActionConfirmMaxWidth;
  return pushDialog(
      context,
      [&](DialogRoute& r) {
        return Gtk::make_managed<ActionConfirmDialog>(r, targetName, action, onConfirm);
      },
      o);
}

}  // namespace ui
