/*
 * Builds what the tag dialogs have in common: a stylesheet, a round swatch drawn with cairo, a
 * card under a side header, and a dialog push with fixed width options. groupTagCard registers the
 * stylesheet itself, while the swatch and the empty label don't, so a label used outside such a
 * card relies on addGroupTagsCss having run. The widgets made here are managed, so the container
 * they are packed into owns them.
 */
#include "features/groups/views/group_tag_parts.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cmath>
#include <utility>

#include "features/groups/views/group_bots_parts.h"
#include "ui/common/draw.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"

namespace groups {

namespace {

// The palette argument goes unused because the rules take colours by @ name, so the text is the
// same for every palette.
std::string groupTagsCss(const ui::AppPalette&) {
  std::string css =
      ".group-tag-card { background-color: @surface; border-radius: 12px; padding-bottom: 12px; }\n"
      ".group-tag-card .group-side-header { padding: 8px 8px 4px 4px; }\n"
      ".group-tag-row { padding: 6px 12px 6px 8px; border-bottom: 1px solid @separator; }\n"
      ".group-tag-handle { padding: 4px 6px; color: @textHint; }\n"
      ".group-tag-name { font-size: 14px; color: @textPrimary; padding: 6px 0; }\n"
      ".group-tag-chevron { color: @textHint; }\n"
      ".group-tag-empty { font-size: 13px; color: @textHint; margin: 40px 0; }\n"
      ".group-tag-field-label { font-size: 13px; color: @textSecondary; margin: 8px 20px 2px 20px; }\n"
      ".group-tag-field { margin: 0 20px; }\n"
      ".group-tag-color-row { background-color: @surfaceMuted;"
      " border: 1px solid @border; border-radius: 8px; margin: 0 20px;"
      " padding: 6px 10px; }\n"
      ".group-tag-color-text { font-size: 13px; color: @textPrimary; }\n"
      "button.group-tag-save { background-image: none; background-color: @primary; color: white;"
      " border: none; box-shadow: none; border-radius: 8px; min-height: 36px; margin: 16px 20px 0 20px; }\n"
      "button.group-tag-delete { background-image: none; background-color: @danger; color: white;"
      " border: none; box-shadow: none; border-radius: 8px; min-height: 36px; margin: 10px 20px 0 20px; }\n"
      "button.group-tag-swatch { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; padding: 2px; min-width: 0; min-height: 0; }\n"
      ".group-tag-picker-title { font-size: 16px; font-weight: 600; color: @textPrimary;"
      " margin: 16px 20px 8px 20px; }\n"
      "button.group-tag-relate-open { background-image: none; background-color: transparent;"
      " border: 1px dashed @border; box-shadow: none; color: @primary; margin: 4px 12px;"
      " border-radius: 8px; min-height: 34px; }\n"
      "button.group-tag-remove { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; color: @danger; padding: 2px 8px; }\n"
      ".group-tag-member-row { padding: 0 8px 0 0; border-bottom: 1px solid @separator; }\n"
      ".group-tag-search { margin: 4px 12px 6px 12px; }\n";
  return css;
}

}  // namespace

// The card's header comes from the bots parts, and the rule above only adjusts its padding inside
// a card, so the bots stylesheet is added as well.
void addGroupTagsCss() {
  addGroupBotsCss();
  ui::ensureKitCss("group-tags", groupTagsCss);
}

// Centre alignment keeps a parent from stretching the area past its requested size.
TagColorSwatch::TagColorSwatch(int diameter, std::uint32_t argb) : argb_(argb) {
  set_size_request(diameter, diameter);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
}

void TagColorSwatch::setColor(std::uint32_t argb) {
  argb_ = argb;
  queue_draw();
}

void TagColorSwatch::setSelected(bool selected) {
  selected_ = selected;
  queue_draw();
}

bool TagColorSwatch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double radius = std::min(w, h) / 2.0;
  cairo_t* c = cr->cobj();
  // A selected disc shrinks to leave a gap before the ring: at diameter 24 the radius is 12, the
  // disc 8, and the ring covers 10 to 12. The floor of 1 keeps a dot on tiny swatches, where
  // radius - 4 would reach zero or less.
  const double inner = selected_ ? radius - 4 : radius;
  cairo_arc(c, w / 2, h / 2, std::max(inner, 1.0), 0, 2 * M_PI);
  ui::setSourceArgb(c, argb_);
  cairo_fill(c);
  if (selected_) {
    cairo_set_line_width(c, 2);
    // The 2 px line is centred on its path, so radius - 1 puts its outer edge exactly on the
    // radius instead of clipping it.
    cairo_arc(c, w / 2, h / 2, radius - 1, 0, 2 * M_PI);
    // Forcing the alpha byte to FF keeps the ring solid for a translucent colour: 0x40FF0000 fills
    // faintly but is ringed with 0xFFFF0000.
    ui::setSourceArgb(c, argb_ | 0xFF000000u);
    cairo_stroke(c);
  }
  return true;
}

Gtk::Box* groupTagCard(const std::string& title, int width, int height,
                       std::function<void()> onBack, Gtk::Widget* end) {
  addGroupTagsCss();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->get_style_context()->add_class("group-tag-card");
  // GTK reads -1 as no height request, so a card given 0 or less takes the height of its content.
  card->set_size_request(width, height > 0 ? height : -1);
  Gtk::Box* header = groupSideHeader(title, std::move(onBack));
  if (end) header->pack_end(*end, Gtk::PACK_SHRINK);
  card->pack_start(*header, Gtk::PACK_SHRINK);
  return card;
}

std::shared_ptr<ui::DialogRoute> pushGroupTagDialog(
    Gtk::Widget& context, const std::function<Gtk::Widget*(ui::DialogRoute&)>& build,
    std::function<void(std::any)> onClose) {
  // Only the width settings are changed; how a click outside acts is left to the ModalOptions
  // defaults.
  ui::ModalOptions options;
  options.maxWidth = kTagPageWidth;
  options.fillMaxWidth = false;
  return ui::pushDialog(context, build, options, std::move(onClose));
}

Gtk::Label* groupTagEmptyLabel() {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class("group-tag-empty");
  label->set_halign(Gtk::ALIGN_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  return label;
}

}  // namespace groups
