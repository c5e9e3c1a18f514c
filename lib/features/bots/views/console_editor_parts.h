// The pieces the instruction and quick-menu editors share: the frame (title, a scrolling
// form, "取消" and "确认" centred below), a labelled field, a type chooser and the reading
// of a save's answer.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class ComboBoxText;
class Entry;
}  // namespace Gtk

namespace bots {

// Fills `editor` (a vertical box) with the title, the form and the buttons; gives the form.
Gtk::Box& editorFrame(Gtk::Box& editor, const std::string& title, std::function<void()> onCancel,
                      std::function<void()> onSave);
// The label above `field`.
Gtk::Widget* editorRow(const std::string& label, Gtk::Widget& field);
Gtk::Entry* editorEntry(const std::string& hint, const std::string& text);
// A chooser of (value, label) choices showing `value`; its accessible name is `label`.
Gtk::ComboBoxText* editorChooser(const std::string& label,
                                 const std::vector<std::pair<int, std::string>>& choices,
                                 int value);
// The chooser's value; `fallback` when nothing is chosen.
int chosenValue(Gtk::ComboBoxText& chooser, int fallback);
// Toasts a save's answer: "保存成功", else its msg or "保存失败". True on success.
bool toastSaveAnswer(const std::string& body);

}  // namespace bots
