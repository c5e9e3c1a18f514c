/*
 * Keeps a settings form as one JSON list, fields_, and draws it twice: as cards of text boxes that
 * edit it and as a preview that shows the result. addField(), removeField() and setProp() change
 * the list first and redraw from it afterwards, so no text has to be read back from widgets on
 * saving. Cards carry the index of their field in their callbacks, so a change in the number of
 * fields rebuilds all cards, while a change of text redraws just the preview. save() starts
 * send(), which dumps the list, waits for the answer and closes the dialog on success.
 */
#include "features/bots/views/bot_settings_form_editor.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/bots/bot_settings_form_api.h"
#include "features/bots/bot_settings_form_model.h"
#include "features/bots/views/bot_settings_form_controls.h"
#include "features/bots/views/bots_css.h"
#include "features/bots/views/console_editor_parts.h"
#include "features/bots/views/console_parts.h"
#include "ui/dialogs/dialog_host.h"

namespace bots {

namespace {

// Shared by the captions of the cards and of the preview, so that the controls of both start at
// the same distance from the left.
constexpr int kDesignerLabelWidth = 100;
constexpr int kDesignerRowGap = 8;
constexpr int kDesignerPreviewGap = 12;
constexpr int kDesignerTextAreaLines = 3;
constexpr char kDesignerColon[] = "：";
constexpr char kDesignerRemoveIcon[] = "user-trash-symbolic";
constexpr char kDesignerSelectHint[] = "请选择";

using OJson = nlohmann::ordered_json;

Gtk::Label* designerHeading(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("bsf-heading");
  label->set_xalign(0);
  return label;
}

// Keeps pointer and keyboard away from a preview control; it still draws as it is.
Gtk::Widget* inertControl(Gtk::Widget& control) {
  // Only the focus flag changes here, down through nested containers such as a group of radio
  // buttons; the pointer is held off by the event box that the constructor lays over the preview.
  control.set_can_focus(false);
  if (auto* container = dynamic_cast<Gtk::Container*>(&control)) {
    container->foreach ([](Gtk::Widget& child) { inertControl(child); });
  }
  return &control;
}

// Picks the control by the field's type text and fills it from the field's properties. A type that
// matches none of the six gives null, which buildPreviewRow() takes as a row with a caption and no
// control.
Gtk::Widget* designerPreviewControl(const OJson& field) {
  const std::string type = botSettingsText(field, "type");
  if (type == "input") {
    return settingsFormEntry(botSettingsPropText(field, "defaultValue"),
                             botSettingsPropText(field, "placeholder"));
  }
  if (type == "textarea") {
    // The value stays empty, so the preview of a text area shows its placeholder and takes no
    // account of a defaultValue.
    return settingsFormTextArea("", botSettingsPropText(field, "placeholder"),
                                botSettingsPropText(field, "label"), kDesignerTextAreaLines,
                                kDesignerTextAreaLines);
  }
  if (type == "switch") {
    // The default is held as text: exactly "1" draws the switch on, while an empty text, "0" or
    // "true" draws it off.
    auto* control = settingsFormSwitch(botSettingsPropText(field, "defaultValue") == "1");
    control->set_halign(Gtk::ALIGN_START);
    return control;
  }
  const auto choices = botSettingsPreviewChoices(botSettingsPropText(field, "options"));
  // The index -1 stands for no choice, so radios and the select below start with nothing picked,
  // as the checks do with their empty set.
  if (type == "radio") return settingsFormRadios(choices, -1);
  if (type == "checkbox") return settingsFormChecks(choices, {});
  if (type == "select") {
    auto* combo = settingsFormSelect(choices, -1, kDesignerSelectHint);
    combo->set_halign(Gtk::ALIGN_START);
    return combo;
  }
  return nullptr;
}

}  // namespace

// Anything but a JSON array is replaced by an empty one here, and the rest of the class relies on
// that: push_back, erase and indexing all expect an array. The route is held weakly, so the editor
// does not keep its own dialog alive.
BotSettingsFormEditor::BotSettingsFormEditor(ui::DialogRoute& route, std::string botId,
                                             OJson fields)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      botId_(std::move(botId)),
      fields_(fields.is_array() ? std::move(fields) : OJson::array()) {
  addBotsCss();
  addBotSettingsFormCss();
  get_style_context()->add_class("bots-dialog");
  set_size_request(-1, kSettingsFormEditorHeight);

  auto* saveButton = headerTextButton("保存", nullptr);
  saveButton->signal_clicked().connect([this] { save(); });
  pack_start(*consoleHeader("机器人设置", saveButton, ui::popWith(route)), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->get_style_context()->add_class("bots-dev-body");
  column->pack_start(*designerHeading("输入项配置"), Gtk::PACK_SHRINK);
  cards_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*cards_, Gtk::PACK_SHRINK);

  addButton_ = headerTextButton("增加输入项", "list-add-symbolic");
  addButton_->set_halign(Gtk::ALIGN_START);
  column->pack_start(*addButton_, Gtk::PACK_SHRINK);
  paletteMenu_ = Gtk::make_managed<Gtk::Popover>(*addButton_);
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  const auto& palette = botSettingsPalette();
  // The position in the palette is captured by value and handed to addField(), which looks it up
  // in the same botSettingsPalette() list.
  for (std::size_t i = 0; i < palette.size(); ++i) {
    auto* entry = Gtk::make_managed<Gtk::Button>(palette[i].title);
    entry->set_relief(Gtk::RELIEF_NONE);
    if (auto* text = dynamic_cast<Gtk::Label*>(entry->get_child())) text->set_xalign(0);
    entry->signal_clicked().connect([this, i] {
      paletteMenu_->popdown();
      addField(i);
    });
    entries->pack_start(*entry, Gtk::PACK_SHRINK);
  }
  // A popover is attached to its button but is not a child of the column, so the show_all() at the
  // end of the constructor does not reach these entries; without this call the menu would open
  // empty.
  entries->show_all();
  paletteMenu_->add(*entries);
  addButton_->signal_clicked().connect([this] { paletteMenu_->popup(); });

  column->pack_start(*designerHeading("预览效果"), Gtk::PACK_SHRINK);
  // The event box above the preview keeps the pointer from its controls.
  auto* shield = Gtk::make_managed<Gtk::EventBox>();
  // Placed above its child, the event box receives the pointer events first; without a visible
  // window it paints nothing over the preview.
  shield->set_above_child(true);
  shield->set_visible_window(false);
  preview_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDesignerPreviewGap);
  preview_->get_style_context()->add_class("bsf-preview");
  shield->add(*preview_);
  column->pack_start(*shield, Gtk::PACK_SHRINK);
  scroller->add(*column);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Comes last because it fills cards_ and, through rebuildPreview(), preview_, so both boxes must
  // exist by now.
  rebuildCards();
}

// Members go in reverse order of declaration, so tasks_, the last one, is destroyed while the
// fields that send() uses still exist.
BotSettingsFormEditor::~BotSettingsFormEditor() = default;

// An index past the palette is ignored. The new field goes to the end, so existing indices stay
// valid, and the cards are rebuilt to show it.
void BotSettingsFormEditor::addField(std::size_t paletteIndex) {
  const auto& palette = botSettingsPalette();
  if (paletteIndex >= palette.size()) return;
  const std::string id = randomBotSettingsFieldId();
  core::appLog("bot settings form: new field id " + id);
  fields_.push_back(newBotSettingsField(palette[paletteIndex], id));
  rebuildCards();
}

void BotSettingsFormEditor::removeField(std::size_t index) {
  if (index >= fields_.size()) return;
  // The tap comes from a button of the card that goes: the cards are rebuilt once the
  // handler has returned.
  if (!rebuildPending_) {
    // The card is looked up and hidden before the erase, while its position still matches the
    // field's index; it seems gone at once although its widget lives on until the idle callback.
    if (Gtk::Widget* gone = card(index)) gone->hide();
    rebuildPending_ = true;
    // track_obj ties the callback to the editor, so closing the dialog before the main loop is
    // idle cancels it. With rebuildPending_ set, a further removal queues no second rebuild.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          rebuildPending_ = false;
          rebuildCards();
        },
        *this));
  }
  // The list and the preview change right away; just the cards wait. A save started before the
  // idle callback therefore already leaves the removed field out.
  fields_.erase(index);
  rebuildPreview();
}

void BotSettingsFormEditor::setProp(std::size_t index, const std::string& key,
                                    const std::string& text) {
  // A definition that is not an object cannot hold properties and is left as it is. For an object,
  // a missing or malformed propsValue is replaced by an empty object before the key is written.
  if (index >= fields_.size() || !fields_[index].is_object()) return;
  OJson& field = fields_[index];
  if (!field.contains("propsValue") || !field["propsValue"].is_object()) {
    field["propsValue"] = OJson::object();
  }
  field["propsValue"][key] = text;
  // The cards are left alone on purpose of typing: rebuilding them would destroy the entry that is
  // sending this change, along with its focus and cursor.
  rebuildPreview();
}

// Cards are packed in the order of fields_, so position and index agree after rebuildCards().
Gtk::Widget* BotSettingsFormEditor::card(std::size_t index) const {
  auto children = cards_->get_children();
  return index < children.size() ? children[index] : nullptr;
}

void BotSettingsFormEditor::rebuildCards() {
  for (Gtk::Widget* child : cards_->get_children()) {
    cards_->remove(*child);
    // In gtkmm, remove() leaves a managed child alive for its caller, so the delete is what frees
    // it. The loop runs over a copy of the child list and is not disturbed by the removal.
    delete child;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    cards_->pack_start(*buildCard(i), Gtk::PACK_SHRINK);
  }
  cards_->show_all();
  rebuildPreview();
}

// Draws one field: a head with title, id and remove button, then a text box for each entry of its
// props list. The callbacks keep the index by value, so a card is valid just as long as no field
// before it is added or removed.
Gtk::Widget* BotSettingsFormEditor::buildCard(std::size_t index) {
  const OJson& field = fields_[index];
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDesignerRowGap);
  box->get_style_context()->add_class("bsf-card");
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = Gtk::make_managed<Gtk::Label>(botSettingsText(field, "title"));
  title->get_style_context()->add_class("bsf-card-title");
  head->pack_start(*title, Gtk::PACK_SHRINK);
  auto* id = Gtk::make_managed<Gtk::Label>("ID: " + botSettingsText(field, "id"));
  id->get_style_context()->add_class("bsf-card-id");
  head->pack_start(*id, Gtk::PACK_SHRINK);
  auto* remove = Gtk::make_managed<Gtk::Button>();
  remove->get_style_context()->add_class("bsf-remove");
  auto* trash = Gtk::make_managed<Gtk::Image>();
  trash->set_from_icon_name(kDesignerRemoveIcon, Gtk::ICON_SIZE_BUTTON);
  remove->add(*trash);
  remove->set_relief(Gtk::RELIEF_NONE);
  remove->set_tooltip_text("删除");
  if (auto accessible = remove->get_accessible()) accessible->set_name("删除");
  remove->signal_clicked().connect([this, index] { removeField(index); });
  head->pack_end(*remove, Gtk::PACK_SHRINK);
  box->pack_start(*head, Gtk::PACK_SHRINK);

  // The const operator[] must not be used with an absent key, hence the test with contains()
  // first. Without a props array the card consists of its head alone.
  const OJson* props = field.is_object() && field.contains("props") ? &field["props"] : nullptr;
  if (props && props->is_array()) {
    for (const auto& prop : *props) {
      // The prop's type is the key under which its text is stored and its name is the caption.
      // With type "placeholder", typing "abc" calls setProp(index, "placeholder", "abc").
      const std::string key = botSettingsText(prop, "type");
      const std::string name = botSettingsText(prop, "name");
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDesignerRowGap);
      auto* caption = settingsFormLabel(name + kDesignerColon, kDesignerLabelWidth);
      row->pack_start(*caption, Gtk::PACK_SHRINK);
      auto* text = settingsFormEntry(
          botSettingsPropText(field, key.c_str()), botSettingsText(prop, "placeholder"),
          [this, index, key](const std::string& typed) { setProp(index, key, typed); });
      caption->set_mnemonic_widget(*text);
      if (auto accessible = text->get_accessible()) accessible->set_name(name);
      row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
      box->pack_start(*row, Gtk::PACK_SHRINK);
    }
  }
  return box;
}

// Throws the old rows away and draws all fields anew from fields_; with no fields a single centred
// note takes their place.
void BotSettingsFormEditor::rebuildPreview() {
  for (Gtk::Widget* child : preview_->get_children()) {
    preview_->remove(*child);
    delete child;
  }
  if (fields_.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Label>(kSettingsFormNoFields);
    empty->get_style_context()->add_class("bsf-empty");
    empty->set_halign(Gtk::ALIGN_CENTER);
    preview_->pack_start(*empty, Gtk::PACK_SHRINK);
  }
  for (const auto& field : fields_) preview_->pack_start(*buildPreviewRow(field), Gtk::PACK_SHRINK);
  preview_->show_all();
}

Gtk::Widget* BotSettingsFormEditor::buildPreviewRow(const OJson& field) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDesignerRowGap);
  const std::string label = botSettingsHasProp(field, "label")
                                ? botSettingsPropText(field, "label")
                                : std::string(kSettingsFormNoLabel);
  auto* caption = settingsFormLabel(label + kDesignerColon, kDesignerLabelWidth);
  caption->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*caption, Gtk::PACK_SHRINK);
  if (Gtk::Widget* control = designerPreviewControl(field)) {
    if (auto accessible = control->get_accessible()) accessible->set_name(label);
    row->pack_start(*inertControl(*control), Gtk::PACK_EXPAND_WIDGET);
  }
  return row;
}

void BotSettingsFormEditor::save() {
  // A second click while a request runs is dropped; send() raises the flag before it does anything
  // else and lowers it once the answer is in.
  if (saving_) return;
  tasks_.spawn(send());
}

core::Task<void> BotSettingsFormEditor::send() {
  saving_ = true;
  // The list is turned into text before the wait, so edits made while the request runs are not
  // part of what is sent.
  std::string settingJson = core::dumpJson(fields_);
  std::string answer;
  {
    // The braces end the loading scope before the answer is judged, so the toast and the closing
    // of the dialog come after it.
    app::LoadingScope loading;
    auto request = editBotSettingJson(botId_, std::move(settingJson));
    answer = co_await std::move(request);
  }
  saving_ = false;
  if (!toastSaveAnswer(answer)) co_return;
  // The dialog may have been closed during the request; then lock() gives null and there is
  // nothing to pop.
  if (auto route = route_.lock()) route->pop();
}

std::shared_ptr<ui::DialogRoute> openBotSettingsFormEditor(Gtk::Widget& context,
                                                           const std::string& botId,
                                                           OJson fields) {
  return ui::pushDialog(
      context,
      [botId, fields = std::move(fields)](ui::DialogRoute& route) -> Gtk::Widget* {
        // The lambda is not mutable, so its captured list is const and the editor receives a copy
        // that it can edit freely.
        return Gtk::make_managed<BotSettingsFormEditor>(route, botId, fields);
      },
      {.barrierDismissible = true,
       .maxWidth = kSettingsFormEditorWidth,
       .maxHeight = kSettingsFormEditorHeight});
}

}  // namespace bots
