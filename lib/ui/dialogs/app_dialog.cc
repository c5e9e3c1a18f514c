#include "ui/dialogs/app_dialog.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <stdexcept>

#include "ui/dialogs/dialog_css.h"

namespace ui {

namespace {

constexpr int kColumnSpacing = 16;
constexpr int kHeaderSpacing = 12;
constexpr int kButtonSpacing = 12;
constexpr int kHeaderIconSize = 20;

const char* accentClass(std::optional<AppDialogVariant> variant) {
  if (!variant) return "accent-none";
  switch (*variant) {
    case AppDialogVariant::primary:
      return "accent-primary";
    case AppDialogVariant::success:
      return "accent-success";
    case AppDialogVariant::warning:
      return "accent-warning";
    case AppDialogVariant::danger:
      return "accent-danger";
  }
  return "accent-none";
}

}  // namespace

AppDialogShell::AppDialogShell(Gtk::Widget& column) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ensureDialogCss();
  get_style_context()->add_class("app-dialog-shell");
  pack_start(column, true, true);
}

AppDialogHeader::AppDialogHeader(const std::string& icon, const std::string& title,
                                 std::optional<AppDialogVariant> variant)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kHeaderSpacing) {
  ensureDialogCss();
  get_style_context()->add_class("app-dialog-header");
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->get_style_context()->add_class("app-dialog-tile");
  tile->get_style_context()->add_class(accentClass(variant));
  tile->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(kHeaderIconSize);
  tile->set_center_widget(*image);
  pack_start(*tile, false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("app-dialog-title");
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  pack_start(*label, true, true);
}

AppDialogBody::AppDialogBody(const std::string& message, Gtk::Widget* content)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ensureDialogCss();
  if (content) {
    pack_start(*content, true, true);
    return;
  }
  auto* label = Gtk::make_managed<Gtk::Label>(message);
  label->get_style_context()->add_class("app-dialog-message");
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(1);  // wrap at the dialog's width, not at the text's
  pack_start(*label, true, true);
}

AppDialogButtonRow::AppDialogButtonRow(const std::vector<Gtk::Widget*>& buttons)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kButtonSpacing) {
  set_halign(Gtk::ALIGN_END);
  for (Gtk::Widget* b : buttons) pack_start(*b, false, false);
}

AppDialogButton::AppDialogButton(const std::string& label, std::function<void()> onPressed,
                                 bool primary, bool danger)
    : Gtk::Button(label), onPressed_(std::move(onPressed)) {
  ensureDialogCss();
  auto style = get_style_context();
  style->add_class("app-dialog-button");
  if (danger) {
    style->add_class("danger");
  } else if (primary) {
    style->add_class("primary");
  }
  signal_clicked().connect([this] {
    auto action = onPressed_;  // the action may close the dialog holding this button
    if (action) action();
  });
}

Gtk::Button* buildDialogButton(std::function<void()> onPressed, const std::string& label,
                               bool primary) {
  auto* button = Gtk::make_managed<AppDialogButton>(label, std::move(onPressed), primary, false);
  button->get_style_context()->add_class("standalone");
  return button;
}

std::shared_ptr<DialogRoute> pushAppDialog(Gtk::Widget& context, const DialogColumnBuilder& column,
                                           AppDialogSize size, bool barrierDismissible,
                                           std::function<void(std::any)> onClose) {
  ModalOptions options;
  options.barrierDismissible = barrierDismissible;
  options.maxWidth = maxWidthOf(size);
  return pushDialog(
      context,
      [&column](DialogRoute& route) -> Gtk::Widget* {
        Gtk::Widget* inner = column(route);
        if (!inner) return nullptr;
        auto* shell = Gtk::make_managed<AppDialogShell>(*inner);
        shell->set_name("app-dialog-shell");
        return shell;
      },
      options, std::move(onClose));
}

core::Task<std::optional<bool>> showConfirmDialog(Gtk::Widget& context, const std::string& icon,
                                                  const std::string& title,
                                                  const std::string& confirmLabel,
                                                  ConfirmDialogOptions options) {
  if (!options.message && !options.content) {
    throw std::invalid_argument("showConfirmDialog needs a message or a content");
  }
  const std::optional<AppDialogVariant> variant =
      options.variant ? options.variant
                      : (options.danger ? std::optional(AppDialogVariant::danger) : std::nullopt);
  auto column = [&](DialogRoute& route) -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kColumnSpacing);
    box->pack_start(*Gtk::make_managed<AppDialogHeader>(icon, title, variant), false, false);
    Gtk::Widget* content = options.content ? options.content() : nullptr;
    box->pack_start(*Gtk::make_managed<AppDialogBody>(options.message.value_or(""), content), true,
                    true);
    auto* cancel =
        Gtk::make_managed<AppDialogButton>(options.cancelText, popWith(route, false), false, false);
    auto* confirm = Gtk::make_managed<AppDialogButton>(confirmLabel, popWith(route, true), true,
                                                       options.danger);
    box->pack_start(
        *Gtk::make_managed<AppDialogButtonRow>(std::vector<Gtk::Widget*>{cancel, confirm}), false,
        false);
    return box;
  };
  return showAppDialog<bool>(context, column, options.size, options.barrierDismissible);
}

}  // namespace ui
