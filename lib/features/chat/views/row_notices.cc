/*
 * Builds the small lines that go with a message: recalled, failed to send, tip and edited. Each
 * line's constructor registers the shared stylesheet, then packs managed children whose look comes
 * from CSS classes, and NoticeIcon draws itself in the colour those classes give it. Resending and
 * showing the history are left to the functions in rowSlots(), read at the moment of the click, so
 * a slot filled after a row was built still takes effect.
 */
#include "features/chat/views/row_notices.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cmath>

#include "core/models/message_item.h"
#include "features/chat/views/row_slots.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"

namespace chat {

namespace {

constexpr int kIconSize = 16;
constexpr int kNoticeArrowSize = 14;
constexpr int kRecallAvatarGap = 0;  // the text itself starts with two blanks
constexpr int kTipGap = 4;
constexpr int kNoticeTop = 4;
constexpr int kResendGap = 2;

// The Material orange shades the tip notice uses.
constexpr ui::Argb kOrange50 = 0xFFFFF3E0;
constexpr ui::Argb kOrange100 = 0xFFFFE0B2;
constexpr ui::Argb kOrange200 = 0xFFFFCC80;
constexpr ui::Argb kOrange300 = 0xFFFFB74D;
constexpr ui::Argb kOrange500 = 0xFFFF9800;
constexpr ui::Argb kOrange700 = 0xFFF57C00;
constexpr ui::Argb kDarkTipOpacity = 0x33000000;  // 20 %

std::string noticesCss(const ui::AppPalette&) {
  // These shades are not palette names, so the mode picks them here and they are written into the
  // sheet as fixed values.
  const bool dark = ui::appliedPaletteMode() == ui::ChatThemeMode::dark;
  // Swaps the opaque alpha for the 20 % one: 0xFFFFCC80 becomes 0x00FFCC80, then 0x33FFCC80.
  const ui::Argb tipBackground = dark ? ((kOrange200 & 0x00FFFFFF) | kDarkTipOpacity) : kOrange50;
  const ui::Argb tipBorder = dark ? kOrange300 : kOrange200;
  const ui::Argb tipIcon = dark ? kOrange100 : kOrange500;
  const ui::Argb tipText = dark ? kOrange100 : kOrange700;
  return ".recall-notice { font-size: 10px; color: #9E9E9E; }\n"
         ".resend-icon { color: " +
         ui::cssColor(kResendIconColor) +
         "; }\n"
         "button.resend-button { font-size: 12px; padding: 0 4px; min-height: 0; "
         "background-image: none; box-shadow: none; border: none; color: @accent; }\n"
         ".tip-notice { padding: 4px 8px; border-radius: 6px; border: 1px solid " +
         ui::cssColor(tipBorder) + "; background-color: " + ui::cssColor(tipBackground) +
         "; }\n.tip-notice-icon { color: " + ui::cssColor(tipIcon) +
         "; }\n.tip-notice-text { font-size: 12px; color: " + ui::cssColor(tipText) +
         "; }\n.edited-mark { font-size: 11px; color: @textMuted; }\n";
}

void addNoticesCss() { ui::ensureKitCss("chat-row-notices", noticesCss); }

}  // namespace

NoticeIcon::NoticeIcon(Kind kind, int size) : kind_(kind) {
  set_size_request(size, size);
  // Keeps the icon at its own height when the row is taller.
  set_valign(Gtk::ALIGN_CENTER);
}

bool NoticeIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  // Every measure below is a fraction of the shorter side, so the shapes keep their proportions at
  // any size and in an allocation that is not square.
  const double side = std::min(w, h);
  const Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  const double cx = w / 2;
  const double cy = h / 2;
  // At 16 pixels this is 6.72, which leaves room inside the edge for half the outline's width.
  const double r = side * 0.42;
  switch (kind_) {
    case Kind::failed:
      // A filled circle with an exclamation mark cut out.
      cr->arc(cx, cy, r, 0, 2 * M_PI);
      // fill() and stroke() also clear the path; otherwise the next arc would be joined to the old
      // shape by a line.
      cr->fill();
      // The mark is painted in opaque white over the disc, so it does not take on the background
      // behind the icon.
      cr->set_source_rgba(1, 1, 1, 1);
      cr->set_line_width(side * 0.12);
      cr->move_to(cx, cy - r * 0.55);
      cr->line_to(cx, cy + r * 0.15);
      cr->stroke();
      // At 16 pixels the stem ends about 1 below the centre and this dot sits 3.36 below it with a
      // radius of 1.12, which leaves a gap between them.
      cr->arc(cx, cy + r * 0.5, side * 0.07, 0, 2 * M_PI);
      cr->fill();
      break;
    case Kind::info:
      // An outlined circle with an "i".
      cr->set_line_width(side * 0.09);
      cr->arc(cx, cy, r, 0, 2 * M_PI);
      cr->stroke();
      cr->move_to(cx, cy - r * 0.1);
      cr->line_to(cx, cy + r * 0.55);
      cr->stroke();
      // The same idea turned over: the dot lies above the stem.
      cr->arc(cx, cy - r * 0.45, side * 0.06, 0, 2 * M_PI);
      cr->fill();
      break;
    case Kind::dropDown:
      // The small downward triangle of a drop-down.
      cr->move_to(cx - side * 0.25, cy - side * 0.12);
      // At 14 pixels the triangle is 7 wide and 3.5 high, from 1.68 above the centre to 1.82 below
      // it.
      cr->line_to(cx + side * 0.25, cy - side * 0.12);
      cr->line_to(cx, cy + side * 0.13);
      cr->close_path();
      cr->fill();
      break;
  }
  return true;
}

std::string recallNoticeText(const std::string& shownName, std::int64_t isRecall) {
  // isRecall is used as a time, not as a flag: it goes straight to the time formatter.
  return "  " + shownName + " 在 " + ui::formatMessageTime(isRecall) + " 撤回一条消息";
}

RecallLine::RecallLine(Gtk::Widget* avatar, const std::string& text)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kRecallAvatarGap) {
  addNoticesCss();
  get_style_context()->add_class("recall-line");
  set_halign(Gtk::ALIGN_CENTER);
  // The avatar is dereferenced without a check, so it must not be null.
  avatar->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*avatar, Gtk::PACK_SHRINK);
  label_ = Gtk::make_managed<Gtk::Label>(text);
  label_->get_style_context()->add_class("recall-notice");
  // Lets a long name run onto a second line instead of widening the row.
  label_->set_line_wrap(true);
  pack_start(*label_, Gtk::PACK_SHRINK);
}

ResendRow::ResendRow(const core::MessageItem& message, int index)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kResendGap) {
  addNoticesCss();
  get_style_context()->add_class("resend-row");
  set_halign(Gtk::ALIGN_END);
  auto* icon = Gtk::make_managed<NoticeIcon>(NoticeIcon::Kind::failed, kIconSize);
  icon->get_style_context()->add_class("resend-icon");
  pack_start(*icon, Gtk::PACK_SHRINK);
  button_ = Gtk::make_managed<Gtk::Button>(kResendText);
  button_->set_relief(Gtk::RELIEF_NONE);
  button_->get_style_context()->add_class("resend-button");
  // The message is copied because the click comes long after the constructor's reference has
  // ended. The index is the one from building time and does not follow later changes of the list.
  button_->signal_clicked().connect([message, index] {
    // Calling an empty std::function would throw, hence the test.
    if (auto& resend = rowSlots().resendMessage) resend(message, index);
  });
  pack_start(*button_, Gtk::PACK_SHRINK);
}

Gtk::Widget* buildResendRow(const core::MessageItem& message, int index) {
  return Gtk::make_managed<ResendRow>(message, index);
}

TipNotice::TipNotice(const std::string& text) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kTipGap) {
  addNoticesCss();
  get_style_context()->add_class("tip-notice");
  set_margin_top(kNoticeTop);
  set_halign(Gtk::ALIGN_START);
  auto* icon = Gtk::make_managed<NoticeIcon>(NoticeIcon::Kind::info, kIconSize);
  icon->get_style_context()->add_class("tip-notice-icon");
  pack_start(*icon, Gtk::PACK_SHRINK);
  label_ = Gtk::make_managed<Gtk::Label>(text);
  label_->get_style_context()->add_class("tip-notice-text");
  label_->set_line_wrap(true);
  // Also breaks inside a word, so a long address without spaces cannot force the box wider.
  label_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Keeps the text at the left edge when the label is given more width than it needs.
  label_->set_xalign(0);
  pack_start(*label_, Gtk::PACK_SHRINK);
}

Gtk::Widget* buildTipNotice(const std::string& text) { return Gtk::make_managed<TipNotice>(text); }

EditedMark::EditedMark(const std::string& msgId) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  addNoticesCss();
  set_margin_top(kNoticeTop);
  set_halign(Gtk::ALIGN_START);
  tap_ = Gtk::make_managed<ui::TapArea>(nullptr, kEditedText);
  // Capturing this is possible because the tap area is a child of this mark; msgId is copied since
  // the parameter is only a reference.
  tap_->setOnTap([this, msgId] { showEditHistory(*this, msgId); });
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* text = Gtk::make_managed<Gtk::Label>(kEditedText);
  text->get_style_context()->add_class("edited-mark");
  row->pack_start(*text, Gtk::PACK_SHRINK);
  auto* arrow = Gtk::make_managed<NoticeIcon>(NoticeIcon::Kind::dropDown, kNoticeArrowSize);
  // Shares the text's class so that the arrow is drawn in the text's colour.
  arrow->get_style_context()->add_class("edited-mark");
  row->pack_start(*arrow, Gtk::PACK_SHRINK);
  tap_->add(*row);
  pack_start(*tap_, Gtk::PACK_SHRINK);
}

Gtk::Widget* buildEditedMark(const std::string& msgId) {
  return Gtk::make_managed<EditedMark>(msgId);
}

void showEditHistory(Gtk::Widget& context, const std::string& msgId) {
  if (auto& show = rowSlots().showEditHistory) show(context, msgId);
}

}  // namespace chat
