#include "ui/controls/menu_entry.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/controls/controls_css.h"

namespace ui {

namespace {
constexpr int kIconBox = 16;
constexpr int kIconGap = 12;
constexpr int kChevronGap = 8;
constexpr int kChevronSize = 16;
}  // namespace

MenuEntry::MenuEntry(const std::string& title, std::function<void()> onTap, Gtk::Widget* icon)
    : TapArea(std::move(onTap), title) {
  ensureControlsCss();
  row_.get_style_context()->add_class("menu-entry");
  if (icon) {
    auto* iconBox = Gtk::make_managed<Gtk::Box>();
    iconBox->set_size_request(kIconBox, kIconBox);
    iconBox->set_valign(Gtk::ALIGN_CENTER);
    iconBox->set_center_widget(*icon);
    iconBox->set_margin_end(kIconGap);
    row_.pack_start(*iconBox, false, false);
  }
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("menu-entry-title");
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  row_.pack_start(*label, true, true);
  auto* chevron = Gtk::make_managed<Gtk::Image>();
  chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  chevron->set_pixel_size(kChevronSize);
  chevron->get_style_context()->add_class("menu-entry-chevron");
  chevron->set_margin_start(kChevronGap);
  row_.pack_start(*chevron, false, false);
  add(row_);
  setHoverTarget(row_);
}

}  // namespace ui
