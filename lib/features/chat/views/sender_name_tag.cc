/*
 * Builds the name label of a message header and, for a member, lays a shine over it. The
 * constructor registers the style sheet, dresses the label, then gives the shine a mask that
 * redraws the label's own text layout, ellipsis included.
 */
#include "features/chat/views/sender_name_tag.h"

#include <pango/pangocairo.h>

#include "ui/common/kit_css.h"
#include "ui/common/shine_effect.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

std::string nameCss(const ui::AppPalette&) {
  return ".sender-name-tag { font-size: 12px; color: " + ui::cssColor(kPlainNameColor) +
         "; }\n.sender-name-tag.member { color: " + ui::cssColor(kMemberNameColor) + "; }\n";
}

}  // namespace

SenderNameTag::SenderNameTag(const std::string& name, bool member) : member_(member) {
  ui::ensureKitCss("chat-sender-name", nameCss);
  label_.set_text(name);
  label_.set_xalign(0);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.get_style_context()->add_class("sender-name-tag");
  if (member) label_.get_style_context()->add_class("member");
  add(label_);
  set_halign(Gtk::ALIGN_START);
  if (member) {
    shine_ = Gtk::make_managed<ui::ShineEffect>();
    // The band lights the letters, not the background around them.
    shine_->setMask([this](cairo_t* cr) {
      int ox = 0, oy = 0;
      label_.get_layout_offsets(ox, oy);
      int lx = 0, ly = 0;
      label_.translate_coordinates(*shine_, 0, 0, lx, ly);
      // A label without a window of its own reports layout offsets that include its allocation's
      // origin. Subtracting it leaves the text's place inside the label, which lx and ly then
      // shift into the shine's coordinates.
      if (!label_.get_has_window()) {
        ox -= label_.get_allocation().get_x();
        oy -= label_.get_allocation().get_y();
      }
      cairo_move_to(cr, lx + ox, ly + oy);
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      pango_cairo_show_layout(cr, label_.get_layout()->gobj());
    });
    add_overlay(*shine_);
    // Pointer events go through the shine to the label below.
    set_overlay_pass_through(*shine_, true);
  }
  show_all();
}

}  // namespace chat
