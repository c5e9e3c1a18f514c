#include "ui/dialogs/dialog_parts.h"

#include <gtkmm/image.h>

#include "ui/dialogs/dialog_css.h"

namespace ui {

namespace {
constexpr int kChipIconSize = 16;
}

CloseChip::CloseChip(std::function<void()> onTap) : TapArea(std::move(onTap), "关闭") {
  ensureDialogCss();
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->get_style_context()->add_class("close-chip");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kChipIconSize);
  tile->set_center_widget(*icon);
  add(*tile);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
}

VerticalRule::VerticalRule() {
  ensureDialogCss();
  get_style_context()->add_class("vertical-rule");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
}

}  // namespace ui
