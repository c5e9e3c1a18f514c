/*
 * Builds the styled GTK parts of the account forms. Each builder returns a managed widget, which
 * belongs to the container the caller packs it into. Looks come from style classes alone:
 * makeFormCard registers the stylesheet, while the other builders only attach class names, so a
 * part used outside a card needs ensureAccountFormCss called first.
 */
#include "features/account/views/binding_form.h"

#include "ui/common/kit_css.h"

namespace account {

namespace {

std::string formCss(const ui::AppPalette&) {
  std::string css;
  css +=
      ".account-form-card { background-color: @surface; border-radius: 12px;"
      " padding: 16px 10px; }\n";
  css += ".account-form-card label { color: @textPrimary; font-size: 14px; }\n";
  css += ".account-form-card label.hint { color: @textHint; font-size: 13px; }\n";
  css += ".account-form-card label.strong { font-weight: bold; color: @danger; }\n";
  css += ".account-form-card label.title { font-size: 17px; font-weight: bold; }\n";
  css +=
      ".account-form-card entry { min-height: 36px; border-radius: 8px;"
      " background: @inputBackground; border: 1px solid @inputBorder;"
      " color: @inputText; box-shadow: none; }\n";
  css +=
      ".account-code-row { border-radius: 8px; background: @inputBackground;"
      " border: 1px solid @inputBorder; }\n";
  // The row draws the frame, so the field inside drops its own. This selector is as specific as
  // the card's entry rule, so it wins only by coming later; moved above that rule, the field would
  // get a second border.
  css += ".account-code-row entry { border: none; background: none; }\n";
  css +=
      "button.account-form-button { min-height: 40px; border-radius: 8px; border: none;"
      " background-image: none; background-color: @primary; box-shadow: none; }\n";
  // Naming the button element makes this rule more specific than the card's general label rule,
  // which would otherwise paint the text in @textPrimary.
  css += "button.account-form-button label { color: #FFFFFF; font-size: 15px; }\n";
  css +=
      "button.account-form-outline { min-height: 40px; border-radius: 8px;"
      " background-image: none; background-color: @surface; border: 1px solid @primary;"
      " box-shadow: none; }\n";
  css += "button.account-form-outline label { color: @primary; font-size: 15px; }\n";
  css += "button.account-form-button.waiting label { color: @textHint; }\n";
  css +=
      "button.account-form-link { border: none; background: none; box-shadow: none;"
      " padding: 0 2px; min-height: 0; }\n";
  css += "button.account-form-link label { color: @primary; font-size: 13px; }\n";
  return css;
}

}  // namespace

void ensureAccountFormCss() { ui::ensureKitCss("account-form", formCss); }

Gtk::Box* makeFormCard() {
  ensureAccountFormCss();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  card->get_style_context()->add_class("account-form-card");
  card->set_size_request(kFormCardWidth, kFormCardHeight);
  return card;
}

Gtk::Label* makeFormText(const std::string& text, const std::string& cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_max_width_chars(1);  // wraps at the column's width instead of widening it
  // Without a class the label keeps the card's plain text style.
  if (!cssClass.empty()) label->get_style_context()->add_class(cssClass);
  return label;
}

Gtk::Entry* makeFormEntry(const std::string& hint, int maxLength, Gtk::InputPurpose purpose) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_placeholder_text(hint);
  entry->set_input_purpose(purpose);
  if (maxLength > 0) entry->set_max_length(maxLength);
  entry->set_hexpand(true);
  return entry;
}

Gtk::Box* makeCodeRow(Gtk::Entry& field, Gtk::Button& codeButton) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->get_style_context()->add_class("account-code-row");
  // The field takes all the spare width and the button keeps its natural size, so a longer button
  // caption narrows the field.
  row->pack_start(field, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(codeButton, Gtk::PACK_SHRINK);
  return row;
}

Gtk::Button* makeFormButton(const std::string& label, std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class("account-form-button");
  // The button keeps the callback for as long as it lives, so whatever the callback captures must
  // live at least as long.
  button->signal_clicked().connect(std::move(onPressed));
  return button;
}

}  // namespace account
