/*
 * Shows a member the settings form of a bot, loads its field definitions and values, and hands the
 * filled-in form back as text. The constructor builds the frame and starts the load; on success
 * the definitions go to fields_ and the editable records to values_, and rebuild() draws a row for
 * each record. Controls write their changes straight into values_, which saveForm() serialises for
 * the caller's callback. A failed load shows a message in place of the rows and leaves saving
 * disabled.
 */
#include "features/bots/views/bot_settings_form_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <exception>
#include <utility>

#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/bots/bot_settings_form_api.h"
#include "features/bots/views/bot_settings_form_controls.h"
#include "features/bots/views/bots_css.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"

namespace bots {

namespace {

using OJson = nlohmann::ordered_json;

// The cuts are taken from the window's height: at 700 the dialog asks for 600 and its list for
// 500, which leaves room for the buttons. Neither goes below 120, so a height of 0 gives 120 for
// both.
constexpr int kMemberDialogHeightCut = 100;
constexpr int kMemberListHeightCut = 200;
constexpr int kMemberMinListHeight = 120;
constexpr int kMemberLabelWidth = 150;
constexpr int kMemberTextBoxWidth = 230;
constexpr int kMemberTextBoxHeight = 36;
constexpr int kMemberTextAreaMinLines = 2;
constexpr int kMemberTextAreaMaxLines = 20;
constexpr int kMemberChoicesWidth = 360;
constexpr int kMemberRowGap = 12;
constexpr int kMemberButtonGap = 24;

// The position of `text` among the choices, -1 when it is none of them.
int memberChoiceIndex(const std::vector<std::string>& choices, const std::string& text) {
  auto it = std::find(choices.begin(), choices.end(), text);
  return it == choices.end() ? -1 : static_cast<int>(it - choices.begin());
}

// The integer under `key`, or -1 when it is none (or does not fit an int).
int memberIndexOf(const BotSettingsValue& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return -1;
  const auto value = it->get<std::int64_t>();
  // The range is checked before narrowing: 3000000000 does not fit an int and gives -1, as does a
  // negative number. Callers use -1 for "nothing chosen".
  return value >= 0 && value <= std::numeric_limits<int>::max() ? static_cast<int>(value) : -1;
}

}  // namespace

BotSettingsFormDialog::BotSettingsFormDialog(ui::DialogRoute& route, std::string chatId,
                                             std::string botId,
                                             std::function<void(const std::string&)> onSave,
                                             int windowHeight)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      chatId_(std::move(chatId)),
      botId_(std::move(botId)),
      onSave_(std::move(onSave)) {
  addBotsCss();
  addBotSettingsFormCss();
  get_style_context()->add_class("bots-dialog");
  set_size_request(kSettingsFormDialogWidth,
                   std::max(kMemberMinListHeight, windowHeight - kMemberDialogHeightCut));

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // There is no sideways scrolling, so the rows have to fit the dialog's width.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_size_request(-1,
                             std::max(kMemberMinListHeight, windowHeight - kMemberListHeightCut));
  scroller->set_vexpand(true);
  rows_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kMemberRowGap);
  rows_->get_style_context()->add_class("bots-dev-body");
  rows_->set_margin_top(kMemberRowGap * 2);
  scroller->add(*rows_);
  pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kMemberButtonGap);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->set_margin_top(kMemberRowGap);
  buttons->set_margin_bottom(kMemberRowGap * 2);
  buttons->pack_start(*ui::buildDialogButton([this] { closeForm(); }, kSettingsFormCloseText),
                      Gtk::PACK_SHRINK);
  save_ = ui::buildDialogButton([this] { saveForm(); }, kSettingsFormSaveText, true);
  // Nothing to hand back until the member's values are in.
  save_->set_sensitive(false);
  buttons->pack_start(*save_, Gtk::PACK_SHRINK);
  pack_end(*buttons, Gtk::PACK_SHRINK);
  show_all();
  // Started last: the load replaces the content of rows_ and enables save_, so both must exist by
  // then.
  tasks_.spawn(loadBotUserSettings());
}

BotSettingsFormDialog::~BotSettingsFormDialog() = default;

Gtk::Widget* BotSettingsFormDialog::row(std::size_t index) const {
  // Until the load succeeds rows_ may hold a status label, which is not a form row. Afterwards the
  // children follow the order of values_, so the same index fits both.
  if (!loaded_) return nullptr;
  auto children = rows_->get_children();
  return index < children.size() ? children[index] : nullptr;
}

core::Task<void> BotSettingsFormDialog::loadBotUserSettings() {
  std::string body;
  bool requestFailed = false;
  try {
    auto request = getUserSettingsJson(botId_, chatId_);
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("bot settings form: ") + e.what());
    // The failure is just noted here, so that a failed request and an unusable answer share the
    // path below.
    requestFailed = true;
  }
  loading_ = false;
  // Stays null unless a field list is found, and null is not an array, so any gap in the answer
  // leads to the failure branch.
  OJson definitions;
  if (!requestFailed) {
    OJson answer = core::parseOrderedJson(body);
    if (answer.is_object() && answer.contains("data") && answer["data"].is_object()) {
      // value() may be called on objects only, hence the check before it. A missing "settingsJson"
      // yields null, while an empty array counts as a valid list.
      definitions = answer["data"].value("settingsJson", OJson());
    }
  }
  if (!definitions.is_array()) {
    if (!requestFailed) core::appLog("bot settings form: the answer holds no field list");
    failed_ = true;
    showStatus(kSettingsFormLoadFailed, "bsf-failed");
    co_return;
  }
  try {
    // Builds the records from the definitions before these are moved into fields_. A definition
    // that is rejected therefore leaves the dialog unloaded as a whole, not half filled.
    values_ = botSettingsValuesOf(definitions);
  } catch (const BotSettingsFormError& e) {
    core::appLog(e.what());
    values_.clear();
    failed_ = true;
    showStatus(kSettingsFormLoadFailed, "bsf-failed");
    co_return;
  }
  fields_ = std::move(definitions);
  // row() and saveForm() test this flag, so it is set only once fields_ and values_ are both in
  // place.
  loaded_ = true;
  save_->set_sensitive(true);
  rebuild();
}

void BotSettingsFormDialog::showStatus(const std::string& text, const char* cssClass) {
  // get_children() returns a vector of its own, so taking children out does not disturb the loop.
  for (Gtk::Widget* child : rows_->get_children()) {
    rows_->remove(*child);
    delete child;
  }
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_halign(Gtk::ALIGN_CENTER);
  rows_->pack_start(*label, Gtk::PACK_SHRINK);
  rows_->show_all();
}

void BotSettingsFormDialog::rebuild() {
  // The old controls go together with their handlers. What the member entered survives, because it
  // lives in values_ and the new controls are filled from there.
  for (Gtk::Widget* child : rows_->get_children()) {
    rows_->remove(*child);
    delete child;
  }
  for (std::size_t i = 0; i < values_.size(); ++i) {
    rows_->pack_start(*buildRow(i), Gtk::PACK_SHRINK);
  }
  rows_->show_all();
}

Gtk::Widget* BotSettingsFormDialog::buildRow(std::size_t index) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kMemberRowGap);
  const std::string label = botSettingsPropText(fields_[index], "label");
  auto* caption = settingsFormLabel(label, kMemberLabelWidth);
  caption->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*caption, Gtk::PACK_SHRINK);
  Gtk::Widget* control = buildControl(index);
  // Gives the control the caption's text as its accessible name, since the two are separate
  // widgets that a screen reader would not connect.
  if (auto accessible = control->get_accessible()) accessible->set_name(label);
  line->pack_start(*control, Gtk::PACK_EXPAND_WIDGET);
  return line;
}

Gtk::Widget* BotSettingsFormDialog::buildControl(std::size_t index) {
  // values_ never changes size after the load: the controls keep its index.
  const OJson& field = fields_[index];
  // Used to fill the control now. The handlers capture the index and look the record up again, so
  // they hold no reference into values_.
  BotSettingsValue& record = values_[index];
  const std::string type = botSettingsText(field, "type");
  const std::string label = botSettingsPropText(field, "label");
  const std::string hint = botSettingsPropText(field, "placeholder");
  const std::vector<std::string> choices = botSettingsChoicesOf(field);
  if (type == "input") {
    auto* entry = settingsFormEntry(botSettingsText(record, "value"), hint,
                                    [this, index](const std::string& text) {
                                      values_[index]["value"] = text;
                                    });
    entry->set_size_request(kMemberTextBoxWidth, kMemberTextBoxHeight);
    entry->set_halign(Gtk::ALIGN_END);
    entry->set_valign(Gtk::ALIGN_CENTER);
    return entry;
  }
  if (type == "textarea") {
    auto* area = settingsFormTextArea(botSettingsText(record, "value"), hint, label,
                                      kMemberTextAreaMinLines, kMemberTextAreaMaxLines,
                                      [this, index](const std::string& text) {
                                        values_[index]["value"] = text;
                                      });
    area->set_size_request(kMemberTextBoxWidth, -1);
    area->set_halign(Gtk::ALIGN_END);
    return area;
  }
  if (type == "radio") {
    // A missing or unusable selectIndex becomes -1 and shows no button chosen. The choices are
    // copied into the handler because the local list ends with this call.
    auto* radios = settingsFormRadios(
        choices, memberIndexOf(record, "selectIndex"),
        [this, index, choices](std::size_t picked) {
          pickBotSettingsRadio(values_[index], choices, picked);
        });
    radios->set_size_request(kMemberChoicesWidth, -1);
    radios->set_halign(Gtk::ALIGN_END);
    return radios;
  }
  if (type == "select") {
    showBotSettingsSelect(record, choices);
    // The empty hint gives a plain list without an entry. The first row holding the stored text is
    // shown, and none when the text is not among the choices.
    auto* combo = settingsFormSelect(
        choices, memberChoiceIndex(choices, botSettingsText(record, "selectValue")), "",
        [this, index, choices](const std::string& text) {
          pickBotSettingsSelect(values_[index], choices, text);
        });
    // Drawn again from the record: a repeated choice shows at its first position.
    combo->signal_changed().connect([this, combo, index, choices] {
      const int first = memberChoiceIndex(choices, botSettingsText(values_[index], "selectValue"));
      if (first >= 0 && combo->get_active_row_number() != first) combo->set_active(first);
    });
    combo->set_halign(Gtk::ALIGN_END);
    combo->set_valign(Gtk::ALIGN_CENTER);
    return combo;
  }
  if (type == "switch") {
    const OJson& value = record["value"];
    // Anything but the boolean true shows as off, even the text "true"; the stored value is
    // replaced when the switch is toggled.
    auto* control = settingsFormSwitch(value.is_boolean() && value.get<bool>(),
                                       [this, index](bool on) { values_[index]["value"] = on; });
    control->set_halign(Gtk::ALIGN_END);
    return control;
  }
  if (type == "checkbox") {
    std::vector<bool> ticked;
    // Ticks are matched to choices by position. The entries must be booleans, as get<bool>()
    // throws for any other type.
    for (const auto& entry : record["selectStatus"]) ticked.push_back(entry.get<bool>());
    auto* checks = settingsFormChecks(choices, ticked,
                                      [this, index, choices](std::size_t box, bool on) {
                                        tickBotSettingsCheckbox(values_[index], choices, box, on);
                                      });
    checks->set_size_request(kMemberChoicesWidth, -1);
    checks->set_halign(Gtk::ALIGN_END);
    return checks;
  }
  // An unknown type still gets an empty box: buildRow() dereferences the result, and a skipped row
  // would shift the positions row() relies on.
  return Gtk::make_managed<Gtk::Box>();
}

void BotSettingsFormDialog::saveForm() {
  if (!loaded_) return;
  auto route = route_.lock();
  // A route that is gone or already closed ends the save here, so a late click does not call back.
  if (!route || !route->isOpen()) return;
  // The callback and the form text are copied to locals first, because closing the route may
  // destroy this dialog. No member may be used after pop().
  std::function<void(const std::string&)> onSave = onSave_;
  const std::string saved = botSettingsSavedForm(values_);
  // The dialog goes at once; it does not wait for what the caller does with the form.
  route->pop();
  if (onSave) onSave(saved);
}

void BotSettingsFormDialog::closeForm() {
  // Closes without calling onSave_, so the changes made in values_ are dropped.
  if (auto route = route_.lock()) route->pop();
}

std::shared_ptr<ui::DialogRoute> openBotSettingsFormDialog(
    Gtk::Widget& context, const std::string& chatId, const std::string& botId,
    std::function<void(const std::string&)> onSave) {
  int height = 0;
  // Measured before the dialog is built, as the constructor derives its sizes from it; with no
  // top-level widget the height stays 0 and the minimum sizes apply.
  if (auto* top = context.get_toplevel()) height = top->get_allocated_height();
  // The builder captures this function's locals by reference and moves onSave out, so it has to
  // run once at most and before this function returns. Clicking outside is not allowed to dismiss
  // the form, which could otherwise lose what was typed.
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BotSettingsFormDialog>(route, chatId, botId, std::move(onSave),
                                                        height);
      },
      {.barrierDismissible = false, .maxWidth = kSettingsFormDialogWidth});
}

}  // namespace bots
