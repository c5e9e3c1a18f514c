/*
 * Supplies the building blocks of the small editors and reads back what they produce. An editor
 * calls editorFrame() to get its title, scrolling form and buttons, then packs rows from
 * editorRow() into the returned box. On saving, chosenValue() turns a chooser back into a number
 * and toastSaveAnswer() tells the user how the request ended.
 */
#include "features/bots/views/console_editor_parts.h"

#include <atkmm/object.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <exception>
#include <string>

#include "app/toast/toast.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_list_page.h"
#include "features/bots/views/console_lists_css.h"
#include "ui/dialogs/app_dialog.h"

namespace bots {

namespace {

constexpr int kEditorButtonGap = 12;
constexpr int kEditorFormGap = 14;
constexpr int kEditorFormMaxHeight = 420;

}  // namespace

// Works on a box the caller owns and sets its orientation and spacing itself. The returned form is
// a managed child of that box, so the reference is good as long as the editor's widgets are.
Gtk::Box& editorFrame(Gtk::Box& editor, const std::string& title, std::function<void()> onCancel,
                      std::function<void()> onSave) {
  addBotsCss();
  addConsoleListsCss();
  editor.set_orientation(Gtk::ORIENTATION_VERTICAL);
  editor.set_spacing(16);
  editor.get_style_context()->add_class("bots-editor");
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->get_style_context()->add_class("bots-editor-title");
  heading->set_xalign(0);
  editor.pack_start(*heading, Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The form takes its natural height up to kEditorFormMaxHeight and scrolls beyond that; without
  // this, the scroller would ask for a small height even for a short form.
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(kEditorFormMaxHeight);
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kEditorFormGap);
  scroller->add(*form);
  editor.pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kEditorButtonGap);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->pack_start(*ui::buildDialogButton(std::move(onCancel), "取消"), Gtk::PACK_SHRINK);
  buttons->pack_start(*ui::buildDialogButton(std::move(onSave), "确认", true), Gtk::PACK_SHRINK);
  editor.pack_start(*buttons, Gtk::PACK_SHRINK);
  return *form;
}

Gtk::Widget* editorRow(const std::string& label, Gtk::Widget& field) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->get_style_context()->add_class("bots-editor-label");
  caption->set_xalign(0);
  row->pack_start(*caption, Gtk::PACK_SHRINK);
  row->pack_start(field, Gtk::PACK_SHRINK);
  // An entry gets its label as accessible name here; a chooser already has one from
  // editorChooser().
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&field)) {
    caption->set_mnemonic_widget(*entry);
    if (auto accessible = entry->get_accessible()) accessible->set_name(label);
  }
  return row;
}

Gtk::Entry* editorEntry(const std::string& hint, const std::string& text) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_placeholder_text(hint);
  entry->set_text(text);
  return entry;
}

Gtk::ComboBoxText* editorChooser(const std::string& label,
                                 const std::vector<std::pair<int, std::string>>& choices,
                                 int value) {
  auto* chooser = Gtk::make_managed<Gtk::ComboBoxText>();
  for (const auto& [v, text] : choices) chooser->append(std::to_string(v), text);
  // The number's decimal text serves as id. With choices 1 and 2, a value of 3 matches no id,
  // nothing is selected, and chosenValue() returns its fallback.
  chooser->set_active_id(std::to_string(value));
  if (auto accessible = chooser->get_accessible()) accessible->set_name(label);
  return chooser;
}

int chosenValue(Gtk::ComboBoxText& chooser, int fallback) {
  const Glib::ustring id = chooser.get_active_id();
  if (id.empty()) return fallback;
  try {
    // stoi throws for text that does not start with a number or does not fit an int; both cases
    // end in the fallback.
    return std::stoi(id.raw());
  } catch (const std::exception&) {
    return fallback;
  }
}

// The result tells the caller whether to close its editor; the toast has been shown in either
// case.
bool toastSaveAnswer(const std::string& body) {
  if (successfulAnswer(body)) {
    app::showToast(kSaveDone);
    return true;
  }
  app::showToast(answerMessage(body, kSaveFailed));
  return false;
}

}  // namespace bots
