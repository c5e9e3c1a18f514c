// The controls of a bot's settings form, shared by the designer's preview and the member's
// dialog: one-line and multi-line text boxes with a hint, rows of radio buttons or check
// boxes that wrap, a switch and a drop-down list. Each reports a change through its
// callback (none: the control only shows). Main loop only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class ComboBoxText;
class Entry;
class Label;
class Switch;
class Widget;
}  // namespace Gtk

namespace bots {

void addBotSettingsFormCss();

// A label cell `width` wide (-1: natural), wrapping its text.
Gtk::Label* settingsFormLabel(const std::string& text, int width);
Gtk::Entry* settingsFormEntry(const std::string& text, const std::string& hint,
                              std::function<void(const std::string&)> onChange = {});
// A box of `minLines` to `maxLines` lines with `hint` over it while empty; `name` is its
// accessible name.
Gtk::Widget* settingsFormTextArea(const std::string& text, const std::string& hint,
                                  const std::string& name, int minLines, int maxLines,
                                  std::function<void(const std::string&)> onChange = {});
// One radio button per choice; `chosen` outside the choices shows none chosen.
Gtk::Widget* settingsFormRadios(const std::vector<std::string>& choices, int chosen,
                                std::function<void(std::size_t)> onPick = {});
Gtk::Widget* settingsFormChecks(const std::vector<std::string>& choices,
                                const std::vector<bool>& ticked,
                                std::function<void(std::size_t, bool)> onTick = {});
Gtk::Switch* settingsFormSwitch(bool on, std::function<void(bool)> onChange = {});
// The choices with `active` shown (-1: none, then `hint` shows when given).
Gtk::ComboBoxText* settingsFormSelect(const std::vector<std::string>& choices, int active,
                                      const std::string& hint,
                                      std::function<void(const std::string&)> onPick = {});

}  // namespace bots
