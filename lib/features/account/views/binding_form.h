// The form parts the binding and deactivation dialogs share: the white card, labels, fields,
// the code row and the submit button, with their stylesheet.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace account {

inline constexpr int kFormCardWidth = 420;
inline constexpr int kFormCardHeight = 350;
inline constexpr int kFormColumnWidth = 400;

void ensureAccountFormCss();

// A vertical card 420 wide (at least 350 high), rounded 12, on the surface colour.
Gtk::Box* makeFormCard();
// Grey (class "hint") or bold (class "strong") lines; plain labels otherwise.
Gtk::Label* makeFormText(const std::string& text, const std::string& cssClass = "");
// A one-line field with `hint`; maxLength 0 means no limit.
Gtk::Entry* makeFormEntry(const std::string& hint, int maxLength = 0,
                          Gtk::InputPurpose purpose = Gtk::INPUT_PURPOSE_FREE_FORM);
// The code field with the code button at its right end.
Gtk::Box* makeCodeRow(Gtk::Entry& field, Gtk::Button& codeButton);
// The filled primary button of a form.
Gtk::Button* makeFormButton(const std::string& label, std::function<void()> onPressed);

}  // namespace account
