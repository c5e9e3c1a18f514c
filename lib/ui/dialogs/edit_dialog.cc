#include "ui/dialogs/edit_dialog.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/dialogs/dialog_css.h"

namespace ui {

namespace {

constexpr int kEditHeaderSpacing = 12;
constexpr int kTitleSpacing = 2;
constexpr int kIconSize = 20;
constexpr int kEditCloseIconSize = 16;
constexpr int kButtonContentSpacing = 6;
constexpr const char* kCloseIcon = "window-close-symbolic";
constexpr const char* kCloseName = "关闭";

void runCopy(const std::function<void()>& action) {
  auto copy = action;  // the action may close the dialog holding the button
  if (copy) copy();
}

}  // namespace

EditDialogFrame::EditDialogFrame(DialogRoute& route, const std::string& title,
                                 const std::string& subtitle, Gtk::Widget& body,
                                 const std::string& icon)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ensureDialogCss();
  get_style_context()->add_class("edit-dialog-frame");

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kEditHeaderSpacing);
  header->get_style_context()->add_class("edit-dialog-header");
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->get_style_context()->add_class("edit-dialog-icon-tile");
  tile->set_valign(Gtk::ALIGN_CENTER);
  if (!icon.empty()) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    image->set_pixel_size(kIconSize);
    tile->set_center_widget(*image);
  }
  header->pack_start(*tile, false, false);

  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kTitleSpacing);
  titles->set_valign(Gtk::ALIGN_CENTER);
  auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
  titleLabel->get_style_context()->add_class("edit-dialog-title");
  titleLabel->set_xalign(0);
  titleLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  auto* subtitleLabel = Gtk::make_managed<Gtk::Label>(subtitle);
  subtitleLabel->get_style_context()->add_class("edit-dialog-subtitle");
  subtitleLabel->set_xalign(0);
  subtitleLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  titles->pack_start(*titleLabel, false, false);
  titles->pack_start(*subtitleLabel, false, false);
  header->pack_start(*titles, true, true);

  auto* close = Gtk::make_managed<Gtk::Button>();
  close->get_style_context()->add_class("edit-dialog-close");
  auto* closeIcon = Gtk::make_managed<Gtk::Image>();
  closeIcon->set_from_icon_name(kCloseIcon, Gtk::ICON_SIZE_BUTTON);
  closeIcon->set_pixel_size(kEditCloseIconSize);
  close->set_image(*closeIcon);
  close->set_tooltip_text(kCloseName);
  close->set_valign(Gtk::ALIGN_CENTER);
  close->signal_clicked().connect(popWith(route));
  header->pack_start(*close, false, false);
  pack_start(*header, false, false);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* bodyBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bodyBox->get_style_context()->add_class("edit-dialog-body");
  bodyBox->pack_start(body, true, true);
  scroller->add(*bodyBox);
  pack_start(*scroller, true, true);
}

std::shared_ptr<DialogRoute> pushEditDialog(
    Gtk::Widget& context, int width, std::optional<int> maxHeight,
    const std::function<EditDialogFrame*(DialogRoute&)>& build,
    std::function<void(std::any)> onClose) {
  ModalOptions options;
  options.maxWidth = width;
  if (maxHeight) {
    options.maxHeight = *maxHeight;
  } else {
    options.maxHeightFraction = kEditDialogHeightShare;
  }
  return pushDialog(
      context, [&build](DialogRoute& r) -> Gtk::Widget* { return build(r); }, options,
      std::move(onClose));
}

EditDialogConfirmButton::EditDialogConfirmButton(const std::string& label,
                                                 std::function<void()> onPressed,
                                                 const std::string& icon)
    : onPressed_(std::move(onPressed)) {
  ensureDialogCss();
  get_style_context()->add_class("edit-dialog-confirm");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kButtonContentSpacing);
  row->set_halign(Gtk::ALIGN_CENTER);
  if (!icon.empty()) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*image, false, false);
  }
  row->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
  add(*row);
  signal_clicked().connect([this] { runCopy(onPressed_); });
}

EditDialogCancelButton::EditDialogCancelButton(std::function<void()> onPressed)
    : Gtk::Button("取消"), onPressed_(std::move(onPressed)) {
  ensureDialogCss();
  get_style_context()->add_class("edit-dialog-cancel");
  signal_clicked().connect([this] { runCopy(onPressed_); });
}

EditDialogCard::EditDialogCard(Gtk::Widget& child, int padding)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ensureDialogCss();
  get_style_context()->add_class("edit-dialog-card");
  child.set_margin_start(padding);
  child.set_margin_end(padding);
  child.set_margin_top(padding);
  child.set_margin_bottom(padding);
  pack_start(child, true, true);
}

}  // namespace ui
