/*
 * Builds two read-only pieces of the message list: a centred notice with a time line over its
 * text, and a label standing in for undrawable content. Both register the same stylesheet under
 * one key before adding their classes, so either can be built first. Both also come back already
 * shown, so the caller only has to pack them.
 */
#include "features/chat/views/tip_row.h"

#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/format/dates.h"

namespace chat {

namespace {

constexpr int kTipTopMargin = 20;
constexpr int kTipSideMargin = 30;
constexpr int kTipMaxWidth = 500;
constexpr int kUnsupportedPadding = 10;
std::string tipCss(const ui::AppPalette&) {
  return ".chat-tip { background-color: @tipBackground; border-radius: 2px; padding: 4px 8px; }\n"
         ".chat-tip label { color: white; font-size: 12px; }\n"
         ".chat-unsupported { color: @textPrimary; font-size: 14px; }\n";
}

// WORD_CHAR breaks inside a word when it is too long for a line, so a long unbroken string cannot
// force the row wider.
void setUpLine(Gtk::Label& line) {
  line.set_justify(Gtk::JUSTIFY_CENTER);
  line.set_line_wrap(true);
  line.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  line.set_halign(Gtk::ALIGN_CENTER);
}

}  // namespace

TipRow::TipRow(const core::MessageItem& message)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), msgId_(message.msgId) {
  ui::ensureKitCss("chat-tip", tipCss);
  get_style_context()->add_class("chat-tip-row");
  set_margin_top(kTipTopMargin);
  set_margin_start(kTipSideMargin);
  set_margin_end(kTipSideMargin);
  // The cap expands across the row yet is centred in it, so the notice stays in the middle while
  // its width is limited to kTipMaxWidth.
  auto* cap = Gtk::make_managed<ui::MaxSizeBin>(kTipMaxWidth);
  cap->set_halign(Gtk::ALIGN_CENTER);
  cap->set_hexpand(true);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->get_style_context()->add_class("chat-tip");
  box->set_halign(Gtk::ALIGN_CENTER);
  time_.set_text(ui::formatMessageTime(message.sendTime));
  text_.set_text(message.content.text());
  setUpLine(time_);
  setUpLine(text_);
  box->pack_start(time_, Gtk::PACK_SHRINK);
  // An empty tip still shows its time line.
  box->pack_start(text_, Gtk::PACK_SHRINK);
  cap->add(*box);
  pack_start(*cap, Gtk::PACK_EXPAND_WIDGET);
  // This has to come before show_all, which would otherwise show the empty label and leave a blank
  // line under the time.
  if (message.content.text().empty()) text_.set_no_show_all(true);
  show_all();
}

Gtk::Widget* buildTipRow(const core::MessageItem& message) {
  return Gtk::make_managed<TipRow>(message);
}

Gtk::Widget* buildUnsupportedContent() {
  ui::ensureKitCss("chat-tip", tipCss);
  auto* label = Gtk::make_managed<Gtk::Label>(kUnsupportedContentText);
  label->get_style_context()->add_class("chat-unsupported");
  label->set_margin_top(kUnsupportedPadding);
  label->set_margin_bottom(kUnsupportedPadding);
  label->set_margin_start(kUnsupportedPadding);
  label->set_margin_end(kUnsupportedPadding);
  label->set_halign(Gtk::ALIGN_START);
  label->show();
  return label;
}

}  // namespace chat
